// Webcam picture windows in this process against the sample server on loopback: the limit of ten, the
// cached picture first and then the server's, the download's progress, a reload that replaces a running
// download, pictures that are not images, an address that gives none, the refresh period, the window's place
// kept by image address and the first picture's size kept against a late report of the size before it, and
// the picture's proportions kept through a user's resize under a window manager.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/mstream.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>

#include "foundation/julian.h"
#include "foundation/progress_listener.h"
#include "foundation/thread_pool.h"
#include "in_process_toolkit.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/webcam_window.h"
#include "sample_server/sample_server.h"
#include "store/cached_fetch.h"
#include "store/color4f.h"
#include "store/connection_monitor.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/server_session.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include "list_window_checks.h"
#include "window_geometry.h"

namespace {

using namespace gui_test;
using store_test::rows_t;

// A PNG of one colour in its middle and noise around it, so that it takes a few kilobytes.
std::string png(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    wxImage image(w, h);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245 + 12345;
            image.SetRGB(x, y, static_cast<unsigned char>(seed >> 24), static_cast<unsigned char>(seed >> 16),
                         static_cast<unsigned char>(seed >> 8));
        }
    image.SetRGB(wxRect(w / 2 - 5, h / 2 - 5, 10, 10), r, g, b);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The picture's middle pixel as 0xRRGGBB, or -1 without a picture.
long middle_colour(CImageFrame* frame) {
    const offscreen_image& p = frame->view()->picture();
    if (p.empty()) return -1;
    const color4f c = p.pixel(p.width() / 2, p.height() / 2);
    auto byte = [](float v) { return static_cast<long>(v * 255 + 0.5f); };
    return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// The client size the first picture of the size gives the window: the picture below the band, or where that
// is below the window's least size, the narrowest size at or above the least in the picture's proportions.
wxSize first_size(CImageFrame* frame, int width, int height) {
    const int band = webcam_band_height;
    const wxSize least = frame->GetMinClientSize();
    if (width >= least.x && height + band >= least.y) return wxSize(width, height + band);
    const int x =
        std::max(least.x, (least.y - band) * width / height + ((least.y - band) * width % height != 0));
    return wxSize(x, static_cast<int>(std::lround(static_cast<double>(x) * height / width)) + band);
}

class webcam_window_gui_test : public places_test::places_db_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
        wxImage::AddHandler(new wxPNGHandler);
        set_active_requests_enabled(true);
        thread_pool::instance().set_thread_count(3);
        internet_probe = [] { return true; };
        server_.start();
        open_internet_session_with({});
        exec("delete from links");
        exec("insert into links (id, value) values ('dbprefix_2.10', '" + server_.base_url() + "')");
        exec("insert into links (id, value) values ('imgprefix_2.10', '" + server_.image_prefix() + "')");
        reset_links();
        load_links();
        ASSERT_TRUE(server_login());
        connection_state = conn_connected;
        connection_monitor::instance();
        saved_notice_ = webcam_window_notice();
        webcam_window_notice() = [this](const std::string& text) { notices_.push_back(text); };
        resources_.put_image("red.png", png(80, 60, 255, 0, 0), std::time(nullptr) - 3600);
        resources_.put_image("blue.png", png(80, 60, 0, 0, 255), std::time(nullptr) - 3600);
    }
    void TearDown() override {
        close_webcam_windows();
        server_.release_stalled();
        webcam_window_notice() = saved_notice_;
        connection_monitor::destroy_instance();
        internet_probe = [] { return probe_internet(); };
        destroy_thread_pool();
        close_internet_handles();
        server_.stop();
        reset_session();
        reset_links();
        places_db_test::TearDown();
    }
    std::string url(const std::string& name) const { return server_.image_prefix() + name; }
    void webcam(const std::string& wcode, const std::string& ilink, int freq,
                const std::string& title = "Cam") {
        db::get_connection().execute(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, 'c1', ?, ?, "
            "'http://127.0.0.1/page.html', 300, ?)",
            std::make_tuple(wcode, title, ilink, freq));
    }
    CImageFrame* window_of(const std::string& wcode) {
        for (CImageFrame* f : owned_windows())
            if (f->wcode() == wcode) return f;
        return nullptr;
    }
    // The webcam's window, opened while its picture's download hangs before its last kilobyte.
    CImageFrame* open_with_stalled_picture(const std::string& name, int freq) {
        webcam("w1", url(name), freq);
        server_.set_fault(sample::fault::stalled_body, name);
        open_webcam_window("w1");
        return window_of("w1");
    }
    // The webcam's window, shown with its 80 x 60 picture from the cache.
    CImageFrame* open_with_cached_picture() {
        webcam("w1", url("red.png"), 0);
        std::istringstream red(png(80, 60, 255, 0, 0));
        file_cache_put(url("red.png"), julian_now(), red);
        open_webcam_window("w1");
        CImageFrame* w = window_of("w1");
        if (w && !pump_until([&] { return w->aspect_value() == 0.75 && w->IsShown(); })) return nullptr;
        return w;
    }
    int image_requests(const std::string& name) {
        int n = 0;
        for (const auto& r : server_.requests())
            n += r.script == "image" || r.script.find(name) != std::string::npos;
        return n;
    }
    sample::resource_set resources_;
    sample::server server_{resources_};
    std::function<void(const std::string&)> saved_notice_;
    std::vector<std::string> notices_;
};

TEST_F(webcam_window_gui_test, at_most_ten_windows_and_an_open_webcam_is_brought_forward) {
    for (int i = 0; i < 11; ++i)
        webcam("w" + std::to_string(i), "", 15);
    for (int i = 0; i < 10; ++i)
        open_webcam_window("w" + std::to_string(i));
    EXPECT_EQ(owned_windows().size(), 10u);
    EXPECT_TRUE(notices_.empty());
    open_webcam_window("w10");
    EXPECT_EQ(owned_windows().size(), 10u);
    EXPECT_EQ(notices_.size(), 1u) << "the eleventh is refused with the notice";
    open_webcam_window("w3");
    EXPECT_EQ(owned_windows().size(), 10u) << "the open window comes forward";
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_FALSE(window_of("w3")->refresh_timer_running()) << "no image address: no refresh";
    window_of("w3")->Close();
    ASSERT_TRUE(pump_until([] { return owned_windows().size() == 9; }));
    open_webcam_window("w10");
    EXPECT_NE(window_of("w10"), nullptr);
}

TEST_F(webcam_window_gui_test, the_cached_picture_shows_first_then_the_servers_newer_one) {
    webcam("w1", url("blue.png"), 0, "Harbour \xE2\x98\x95");
    std::istringstream red(png(80, 60, 255, 0, 0));
    const double cached_time = julian_now() - 2;
    file_cache_put(url("blue.png"), cached_time, red);
    server_.set_fault(sample::fault::stalled_body, "blue.png");

    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(middle_colour(w), 0xFF0000) << "the cached copy at once";
    EXPECT_EQ(w->period(), 10) << "continuous: every 10 s";
    EXPECT_TRUE(w->refresh_timer_running());
    EXPECT_EQ(w->GetTitle().utf8_string(), "Harbour \xE2\x98\x95");
    EXPECT_EQ(w->page_link()->GetLabel(), "http://127.0.0.1/page.html");
    EXPECT_EQ(w->picture_time(), picture_time_text(cached_time, julian_now()))
        << "older than a day: its date";
    const wxSize client = w->GetClientSize();
    EXPECT_EQ(client, first_size(w, 80, 60)) << "the first picture fits the window";

    // The stalled download shows its progress.
    ASSERT_TRUE(pump_until([&] { return w->progress().size_shown; }));
    EXPECT_TRUE(w->progress().bar_shown);
    // All but the last kilobyte has come.
    const auto whole = static_cast<std::int64_t>(png(80, 60, 0, 0, 255).size());
    EXPECT_EQ(w->progress().bar_max, whole);
    EXPECT_EQ(w->progress().bar_pos, whole - 1024);
    EXPECT_EQ(w->progress().size_text, std::to_string((whole - 1024) / 1024) + "K");
    bool conditional = false;
    for (const auto& r : server_.requests())
        for (const auto& [name, value] : r.headers)
            conditional |= name == "If-Modified-Since";
    EXPECT_TRUE(conditional) << "the request carries the cached picture's time";

    server_.release_stalled();
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0x0000FF; }));
    ASSERT_TRUE(pump_until([&] { return !w->progress().bar_shown && !w->progress().size_shown; }));
    EXPECT_NE(w->picture_time(), picture_time_text(cached_time, julian_now()));
    EXPECT_EQ(w->GetClientSize(), client) << "later pictures never resize";
}

// An edit made in the Webcams list reaches the webcam's open window: its title and link are the new ones.
TEST_F(webcam_window_gui_test, an_edit_made_elsewhere_shows_in_the_open_window) {
    webcam("w1", url("blue.png"), 0, "Harbour");
    webcam("w2", url("blue.png"), 0, "Bay");
    open_webcam_window("w1");
    open_webcam_window("w2");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    exec("update webcams set title='Harbour mouth', plink='http://127.0.0.1/mouth.html' where wcode='w1'");
    show_edited_webcam("w1");
    EXPECT_EQ(w->GetTitle().utf8_string(), "Harbour mouth");
    EXPECT_EQ(w->page_link()->GetLabel(), "http://127.0.0.1/mouth.html");
    EXPECT_EQ(window_of("w2")->GetTitle().utf8_string(), "Bay") << "the other window is left as it was";
}

TEST_F(webcam_window_gui_test, a_reload_during_a_download_replaces_it_and_greys_the_button_until_a_picture) {
    CImageFrame* w = open_with_stalled_picture("red.png", 60);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->period(), 3600);
    ASSERT_TRUE(pump_until([&] { return find_active_request(url("red.png")).has_value(); }));
    w->reload();
    EXPECT_FALSE(w->reload_button()->IsEnabled());
    ASSERT_TRUE(pump_until([&] { return server_.count("image") >= 2 || image_requests("red.png") >= 2; }));
    server_.release_stalled();
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0xFF0000; }));
    EXPECT_TRUE(w->reload_button()->IsEnabled());
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url("red.png")); }));
}

TEST_F(webcam_window_gui_test, a_page_that_is_not_a_picture_never_replaces_the_cached_one) {
    webcam("w1", url("red.png"), 5);
    std::istringstream red(png(80, 60, 255, 0, 0));
    file_cache_put(url("red.png"), julian_now() - 0.1, red);
    server_.set_fault(sample::fault::html_instead_of_image, "red.png");
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->period(), 300);
    const std::string time = w->picture_time();
    ASSERT_FALSE(time.empty());
    w->reload();
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url("red.png")) && !w->progress().busy_shown; }));
    EXPECT_EQ(middle_colour(w), 0xFF0000);
    EXPECT_EQ(w->picture_time(), time) << "the picture shown keeps its time";
    std::ostringstream cached;
    ASSERT_TRUE(file_cache_get(url("red.png"), cached));
    EXPECT_EQ(cached.str(), png(80, 60, 255, 0, 0));
    EXPECT_TRUE(w->reload_button()->IsEnabled()) << "the user can ask again after a failed reload";
}

// An address the server does not know (404): the blank window says that no picture came, Reload is greyed
// only while each request runs, and a picture that comes at last replaces the text by its time.
TEST_F(webcam_window_gui_test, an_address_without_a_picture_says_so_and_reload_stays_usable) {
    const std::string no_picture = "No picture came from the webcam's address.";
    webcam("w1", url("missing.png"), 15);
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    auto refused = [&] {
        int n = 0;
        for (const auto& r : server_.requests())
            n += r.script == "image" && r.status == 404;
        return n;
    };
    ASSERT_TRUE(pump_until([&] { return !fetch_pending(url("missing.png")) && !w->progress().busy_shown; }));
    EXPECT_EQ(refused(), 1);
    EXPECT_TRUE(w->view()->picture().empty());
    EXPECT_EQ(w->picture_time(), no_picture);
    EXPECT_TRUE(w->reload_button()->IsEnabled());
    ASSERT_TRUE(wait_shown(w));
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(
        client_area_shot(w).save_png(std::string(MIROVANTA_BINARY_DIR) + "/webcam_window_no_picture.png"));
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(testing::Message() << "press " << press);
        w->reload();
        EXPECT_FALSE(w->reload_button()->IsEnabled()) << "grey while the request runs";
        ASSERT_TRUE(pump_until([&] { return w->reload_button()->IsEnabled(); })) << "back after the failure";
        EXPECT_EQ(refused(), 1 + press);
        EXPECT_EQ(w->picture_time(), no_picture);
    }

    resources_.put_image("missing.png", png(80, 60, 0, 0, 255), std::time(nullptr) - 3600);
    w->reload();
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0x0000FF; }));
    EXPECT_EQ(w->picture_time(), picture_time_text(file_cache_time(url("missing.png")), julian_now()));
    EXPECT_NE(w->picture_time(), no_picture);
    EXPECT_TRUE(w->reload_button()->IsEnabled());
}

TEST_F(webcam_window_gui_test, only_web_addresses_are_fetched) {
    webcam("w1", "file:///etc/passwd", 5);
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(fetch_pending("file:///etc/passwd"));
    EXPECT_FALSE(w->progress().busy_shown);
    EXPECT_TRUE(w->view()->picture().empty());
    w->reload();
    EXPECT_FALSE(fetch_pending("file:///etc/passwd"));
    EXPECT_TRUE(w->reload_button()->IsEnabled()) << "nothing is fetched, so nothing is awaited";
}

TEST_F(webcam_window_gui_test, the_windows_place_is_found_again_by_its_image_address) {
    webcam("w1", url("red.png"), 5);
    webcam("w2", url("red.png"), 5, "Same picture");
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0xFF0000; }))
        << "the first picture has fitted it";
    // A size that keeps the 4:3 picture's proportions below the band, which the window keeps as it is.
    const wxSize size = w->GetSize() - w->GetClientSize() + wxSize(300, 225 + webcam_band_height);
    w->SetSize(wxRect(wxPoint(120, 140), size));
    ASSERT_TRUE(pump_until([&] { return w->GetScreenRect().GetSize() == size; }));
    const wxRect placed = w->GetScreenRect();
    w->Close();
    ASSERT_TRUE(pump_until([] { return owned_windows().empty(); }));
    rect saved;
    ASSERT_TRUE(get_window_rect(url("red.png"), saved));
    EXPECT_EQ(saved.right - saved.left, placed.width);

    open_webcam_window("w2");
    CImageFrame* again = window_of("w2");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetSize(), placed.GetSize());
    EXPECT_TRUE(again->view()->sized_) << "pictures no longer resize a placed window";
}

// Escape closes a picture window as its close box does: its place is kept.
TEST_F(webcam_window_gui_test, escape_closes_the_window_and_keeps_its_place) {
    webcam("w1", url("red.png"), 5);
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0xFF0000; }));
    expect_escape_closes(
        w, [] { return owned_windows().empty(); }, url("red.png"));
}

// A window still open when the run ends keeps its place as its close box keeps it.
TEST_F(webcam_window_gui_test, a_window_open_at_the_end_of_the_run_keeps_its_place) {
    webcam("w1", url("red.png"), 5);
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0xFF0000; }));
    db::get_connection().exec("delete from window_loc");
    const wxRect r = w->GetScreenRect();
    close_webcam_windows();
    EXPECT_TRUE(owned_windows().empty());
    rect saved;
    ASSERT_TRUE(get_window_rect(url("red.png"), saved)) << "no place kept";
    EXPECT_EQ(saved, (rect{r.x, r.y, r.x + r.width, r.y + r.height}));
}

// The toolkit reports a new size only once the window has it: the window then takes the nearest size that
// keeps the picture's proportions below the band, and never one below its least size.
TEST_F(webcam_window_gui_test, a_resized_window_keeps_the_pictures_proportions) {
    CImageFrame* w = open_with_cached_picture();
    ASSERT_NE(w, nullptr);
    const int band = webcam_band_height;
    const wxSize least = w->GetMinClientSize();
    ASSERT_GT(least.x, 133) << "the band's controls need more than the width of two buttons and a margin";
    ASSERT_LT(least.x, 400);
    // The least width and the picture's height below it.
    const wxSize least_kept(least.x, static_cast<int>(std::lround(least.x * 0.75)) + band);
    ASSERT_GE(least_kept.y, least.y);
    struct row {
        wxSize asked, kept;
    };
    for (const row& r :
         {row{wxSize(800, 300 + band), wxSize(400, 300 + band)},
          row{wxSize(400, 600 + band), wxSize(400, 300 + band)},
          row{wxSize(320, 240 + band), wxSize(320, 240 + band)},
          // Below the least size.
          row{wxSize(77, 90), least_kept}, row{wxSize(120, 300 + band), least_kept},
          row{wxSize(300 + least.x, 100 + band), least_kept}, row{wxSize(least.x, 300 + band), least_kept}}) {
        SCOPED_TRACE(testing::Message() << r.asked.x << "x" << r.asked.y);
        w->SetClientSize(r.asked);
        EXPECT_TRUE(pump_until([&] { return w->GetClientSize() == r.kept; }))
            << w->GetClientSize().x << "x" << w->GetClientSize().y;
    }
    // The last correction is final: no size follows it.
    pump_until([&] { return w->GetClientSize() != least_kept; }, std::chrono::milliseconds(500));
    EXPECT_EQ(w->GetClientSize(), least_kept);
}

// Shrunk as far as it goes (a user once made it 77 x 90, where nothing of the band was left), the window
// keeps the band's controls inside and apart during a download, a readable part of the link, the picture's
// time clear of the progress bar, and some picture.
TEST_F(webcam_window_gui_test, at_its_least_size_the_bands_controls_stay_apart_and_the_link_readable) {
    CImageFrame* w = open_with_cached_picture();
    ASSERT_NE(w, nullptr);
    w->SetClientSize(wxSize(77, 90));
    ASSERT_TRUE(pump_until([&] {
        const wxSize least = w->GetMinClientSize();
        return w->GetClientSize().x == least.x && w->GetClientSize().y >= least.y;
    })) << w->GetClientSize().x
        << "x" << w->GetClientSize().y;
    progress_view downloading;
    downloading.bar_shown = true;
    downloading.bar_pos = 30;
    downloading.size_shown = true;
    downloading.size_text = "1024K";
    w->show(downloading);
    EXPECT_EQ(layout_faults(w), std::vector<std::string>{});
    EXPECT_GE(w->page_link()->GetSize().x, 60) << "a readable part of the address";
    // The cut address shows that it is cut, and what is drawn fits the label.
    const wxString shown = w->page_link()->shown_text();
    EXPECT_TRUE(shown.EndsWith("...")) << shown;
    EXPECT_TRUE(w->page_link()->GetLabel().StartsWith(shown.Left(shown.length() - 3))) << shown;
    EXPECT_LE(w->page_link()->GetTextExtent(shown).x, w->page_link()->GetSize().x) << shown;
    // The time is drawn in the link's font, from the link's left edge.
    const wxString time = picture_time_text(julian_day(2023, 5, 31, 20, 40, 40), julian_now());
    EXPECT_LT(w->page_link()->GetPosition().x + w->page_link()->GetTextExtent(time).x,
              w->progress_bar()->GetPosition().x)
        << time;
    EXPECT_GE(w->view()->GetSize().y, 40) << "some picture below the band";
}

// A first picture smaller than the window's least size opens it at the least size in the picture's
// proportions; a flat one, whose height at the least width would leave too little picture, wider.
TEST_F(webcam_window_gui_test, a_first_picture_below_the_least_size_opens_the_window_larger_in_proportion) {
    struct row {
        const char* name;
        int width, height;
    };
    int n = 0;
    for (const row& r : {row{"tiny.png", 40, 30}, row{"strip.png", 400, 20}}) {
        SCOPED_TRACE(r.name);
        resources_.put_image(r.name, png(r.width, r.height, 0, 255, 0), std::time(nullptr) - 3600);
        const std::string wcode = "w" + std::to_string(++n);
        webcam(wcode, url(r.name), 15);
        open_webcam_window(wcode);
        CImageFrame* w = window_of(wcode);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0x00FF00; }));
        const wxSize expected = first_size(w, r.width, r.height);
        ASSERT_GT(expected.x, r.width) << "the picture is below the least size";
        EXPECT_TRUE(pump_until([&] { return w->GetClientSize() == expected; }))
            << w->GetClientSize().x << "x" << w->GetClientSize().y << ", not " << expected.x << "x"
            << expected.y;
        pump_until([&] { return w->GetClientSize() != expected; }, std::chrono::milliseconds(500));
        EXPECT_EQ(w->GetClientSize(), expected) << "and stays so";
    }
}

// What the window system says of the frame's size, as a busy one says it late: a ConfigureNotify of that
// client size, handled as if it came from the X server.
void report_size(CImageFrame* frame, const wxSize& client) {
    GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
    Display* d = GDK_WINDOW_XDISPLAY(own);
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.display = d;
    e.xconfigure.event = e.xconfigure.window = GDK_WINDOW_XID(own);
    e.xconfigure.x = frame->GetScreenPosition().x;
    e.xconfigure.y = frame->GetScreenPosition().y;
    e.xconfigure.width = client.x;
    e.xconfigure.height = client.y;
    XSendEvent(d, e.xconfigure.window, False, StructureNotifyMask, &e);
    XFlush(d);
}

TEST_F(webcam_window_gui_test, a_late_report_of_the_size_before_the_first_picture_keeps_the_pictures_size) {
    CImageFrame* w = open_with_stalled_picture("red.png", 0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return w->IsShownOnScreen() && w->progress().size_shown; }));
    const wxSize before = w->GetClientSize();
    server_.release_stalled();
    const wxSize picture = first_size(w, 80, 60);
    // The window as the X server has it: a correction made for the late report would resize it.
    auto real_size = [&] {
        GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(w->GetHandle()));
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own), &root, &x, &y, &width, &height, &border,
                     &depth);
        return wxSize(static_cast<int>(width), static_cast<int>(height));
    };
    // Grown to the picture on the X server too: a report of the size it had before that came while the
    // server still had that size would change nothing.
    ASSERT_TRUE(pump_until([&] {
        return w->aspect_value() == 0.75 && w->GetClientSize() == picture && real_size() == picture;
    }));
    // The report of the size it had before, then of the one it has: the first is not the user's.
    report_size(w, before);
    ASSERT_TRUE(pump_until([&] { return w->GetClientSize() != picture; })) << "the report was not taken";
    report_size(w, picture);
    pump_until([&] { return real_size() != picture; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(real_size(), picture) << real_size().x << "x" << real_size().y << " after a late " << before.x
                                    << "x" << before.y;
}

// The frame's own X window.
Window x_window(wxWindow* w) {
    return GDK_WINDOW_XID(gtk_widget_get_window(static_cast<GtkWidget*>(w->GetHandle())));
}

// Runs the toolkit until the window's size on the X server has stayed the same for a while; that size.
wxSize settled_size(CImageFrame* w) {
    Display* d = in_process_toolkit::get().display();
    screen_rect last = window_rect(d, x_window(w));
    auto since = std::chrono::steady_clock::now();
    pump_until(
        [&] {
            const screen_rect now = window_rect(d, x_window(w));
            if (now.width != last.width || now.height != last.height) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(800);
        },
        std::chrono::seconds(15));
    return wxSize(last.width, last.height);
}

// What is wrong with the window once a resize has settled: a picture area (the client area below the band)
// out of the picture's proportions, a band or picture that does not fill the client area, a size the
// toolkit has that the window does not have.
std::vector<std::string> resize_faults(CImageFrame* w, double aspect) {
    std::vector<std::string> faults;
    const wxSize real = settled_size(w), client = w->GetClientSize();
    auto text = [](const wxSize& s) { return std::to_string(s.x) + "x" + std::to_string(s.y); };
    if (real != client) faults.push_back("the window is " + text(real) + ", the toolkit has " + text(client));
    const int band = webcam_band_height;
    if (std::abs((real.y - band) - real.x * aspect) > 1)
        faults.push_back("the picture area of " + text(real) + " is out of proportion");
    const wxRect view = w->view()->GetRect();
    if (view != wxRect(0, band, real.x, real.y - band))
        faults.push_back("the picture is " + text(view.GetSize()) + " at " + std::to_string(view.y) + " in " +
                         text(real));
    // The progress bar's place, 4 pixels short of the band's right end.
    const wxRect bar = w->progress_bar()->GetRect();
    if (bar.GetRight() + 4 != real.x)
        faults.push_back("the band ends at " + std::to_string(bar.GetRight() + 4) + " in " + text(real));
    return faults;
}

// How a user resizes the window under the window manager.
enum class drag { corner, corner_quickly, alt_right_button };

// Drags the window's bottom right part by the offset with the pointer, the toolkit running all the while:
// its frame's corner with the first button, or inside it with Alt and the third. A quick drag gives the
// program little time between two sizes.
void drag_by(CImageFrame* w, const wxPoint& by, drag how) {
    Display* d = in_process_toolkit::get().display();
    const screen_rect f = frame_rect(d, x_window(w));
    const bool alt = how == drag::alt_right_button;
    const wxPoint from = alt ? wxPoint(f.x + f.width * 3 / 4, f.y + f.height * 3 / 4)
                             : wxPoint(f.x + f.width - 2, f.y + f.height - 2);
    const unsigned button = alt ? 3 : 1;
    auto pause = [](int ms) { pump_until([] { return false; }, std::chrono::milliseconds(ms)); };
    move_pointer(d, from.x, from.y);
    pause(100);
    if (alt) press_key(d, "Alt_L", true);
    press_button(d, button, true);
    pause(100);
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        move_pointer(d, from.x + by.x * i / steps, from.y + by.y * i / steps);
        pause(how == drag::corner_quickly ? 5 : 60);
    }
    press_button(d, button, false);
    if (alt) press_key(d, "Alt_L", false);
}

// The window under a window manager (openbox) that resizes it as a user asks.
class webcam_window_managed_gui_test : public webcam_window_gui_test {
  protected:
    void SetUp() override {
        webcam_window_gui_test::SetUp();
        manager_ = std::make_unique<window_manager>(in_process_toolkit::get().server(), home_);
        ASSERT_TRUE(manager_->ready()) << manager_->output();
    }
    void TearDown() override {
        webcam_window_gui_test::TearDown();
        manager_.reset();
    }
    temp_home home_;
    std::unique_ptr<window_manager> manager_;
};

// A user's resize keeps the picture's proportions as it goes, and the band and the picture fill the window
// after it, a resize the program corrected just before included.
TEST_F(webcam_window_managed_gui_test, a_window_resized_by_hand_keeps_the_pictures_proportions_and_fills_it) {
    CImageFrame* w = open_with_cached_picture();
    ASSERT_NE(w, nullptr);
    Display* d = in_process_toolkit::get().display();
    const Window own = x_window(w);
    ASSERT_TRUE(pump_until([&] { return frame_of(d, own) != own; })) << "not managed";
    w->SetClientSize(wxSize(320, 240 + webcam_band_height));
    settled_size(w);
    struct row {
        const char* what;
        wxSize asked;  // asked for by another program before the drag; none when 0 x 0
        wxPoint by;
        drag how;
    };
    for (const row& r :
         {row{"wider, quickly", wxSize(), wxPoint(300, -60), drag::corner_quickly},
          row{"taller, quickly", wxSize(), wxPoint(-250, 200), drag::corner_quickly},
          row{"after a wide size", wxSize(640, 300), wxPoint(150, 60), drag::corner},
          row{"with Alt after a tall size", wxSize(300, 500), wxPoint(-40, 100), drag::alt_right_button}}) {
        SCOPED_TRACE(r.what);
        if (r.asked != wxSize()) {
            XResizeWindow(d, own, static_cast<unsigned>(r.asked.x), static_cast<unsigned>(r.asked.y));
            XSync(d, False);
            EXPECT_EQ(resize_faults(w, 0.75), std::vector<std::string>{}) << "the asked size";
        }
        drag_by(w, r.by, r.how);
        EXPECT_EQ(resize_faults(w, 0.75), std::vector<std::string>{});
    }
}

// Runs the toolkit until the frame's place and size on the X server have stayed the same for a while.
screen_rect settled_frame(Display* d, Window own) {
    screen_rect last = frame_rect(d, own);
    auto since = std::chrono::steady_clock::now();
    pump_until(
        [&] {
            const screen_rect now = frame_rect(d, own);
            if (!(now == last)) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(800);
        },
        std::chrono::seconds(15));
    return last;
}

// The picture window comes back where the user left it after the main window it stands on was minimised
// and restored with it.
TEST_F(webcam_window_managed_gui_test,
       a_window_minimised_and_restored_with_the_main_window_stays_where_it_was) {
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(0, 0), wxSize(900, 700));
    wxWindow* saved_top = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(main);
    main->Show();
    Display* d = in_process_toolkit::get().display();
    const Window main_own = x_window(main);
    // The window manager takes the picture window as the main window's only once it manages the main window.
    ASSERT_TRUE(pump_until([&] { return frame_of(d, main_own) != main_own; })) << "main window not managed";
    CImageFrame* w = open_with_cached_picture();
    ASSERT_NE(w, nullptr);
    const Window own = x_window(w);
    ASSERT_TRUE(pump_until([&] { return frame_of(d, own) != own; })) << "not managed";
    settled_size(w);
    XMoveWindow(d, own, 9, 252);
    XSync(d, False);
    const screen_rect left = settled_frame(d, own);
    auto viewable = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, own, &a) && a.map_state == IsViewable;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        gtk_window_iconify(GTK_WINDOW(main->GetHandle()));
        ASSERT_TRUE(pump_until([&] { return !viewable(); })) << "not minimised with the main window";
        gtk_window_deiconify(GTK_WINDOW(main->GetHandle()));
        ASSERT_TRUE(pump_until(viewable)) << "not restored";
        EXPECT_EQ(settled_frame(d, own), left);
    }
    close_webcam_windows();
    wxTheApp->SetTopWindow(saved_top);
    main->Destroy();
    pump_until([] { return false; }, std::chrono::milliseconds(100));
}

// Pixels of the frame's shot that pass the test within the rectangle (client coordinates).
int pixels_where(const screenshot& shot, const wxRect& r, const std::function<bool(unsigned)>& test) {
    int n = 0;
    for (int y = std::max(0, r.y); y < std::min(shot.height, r.y + r.height); ++y)
        for (int x = std::max(0, r.x); x < std::min(shot.width, r.x + r.width); ++x)
            n += test(shot.at(x, y));
    return n;
}

int pixels_of(const screenshot& shot, const wxRect& r, unsigned colour) {
    return pixels_where(shot, r, [colour](unsigned p) { return p == colour; });
}

// The dark blue ink of the button pictures (antialiased edges included), which no theme's button has.
bool inky(unsigned p) {
    const int red = static_cast<int>(p >> 16 & 0xFF), blue = static_cast<int>(p & 0xFF);
    return blue > red + 40 && blue < 200;
}

void keep_screenshot(const screenshot& shot, const std::string& name) {
    EXPECT_TRUE(shot.save_png(std::string(MIROVANTA_BINARY_DIR) + "/" + name + ".png"));
}

TEST_F(webcam_window_gui_test, the_band_shows_the_programs_own_buttons_link_and_busy_indicator) {
    resources_.put_image("wide.png", png(320, 240, 0, 255, 0), std::time(nullptr) - 3600);
    webcam("w1", url("wide.png"), 15);
    open_webcam_window("w1");
    CImageFrame* w = window_of("w1");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return middle_colour(w) == 0x00FF00; }));
    ASSERT_TRUE(pump_until([&] { return !w->progress().busy_shown && !w->progress().bar_shown; }));
    ASSERT_TRUE(wait_shown(w));
    w->Raise();
    Display* d = in_process_toolkit::get().display();
    EXPECT_EQ(w->edit_button()->GetRect(), wxRect(5, 5, 20, 20));
    EXPECT_EQ(w->reload_button()->GetRect(), wxRect(31, 5, 20, 20));
    EXPECT_EQ(w->page_link()->GetLabel(), "http://127.0.0.1/page.html");
    EXPECT_EQ(w->page_link()->shown_text(), w->page_link()->GetLabel()) << "room for all of the address";
    // Each button's tip says what it does.
    EXPECT_EQ(w->edit_button()->GetToolTipText(), "Edit Webcam");
    EXPECT_EQ(w->reload_button()->GetToolTipText(), "Reload");
    EXPECT_EQ(layout_faults(w), std::vector<std::string>{});

    // The faces fill the buttons; the link lies on the band's grey in its normal colour, not yet blue.
    const unsigned grey = 0xE5E5E5;
    // The link's blue ink, its smoothed edges included.
    auto blue = [](unsigned p) {
        return (p & 0xFF) > 180 && (p >> 16 & 0xFF) < 150 && (p >> 8 & 0xFF) < 150;
    };
    int reload_ink = 0, edit_ink = 0;
    ASSERT_TRUE(pump_until([&] {
        const screenshot shot = client_area_shot(w);
        reload_ink = pixels_where(shot, w->reload_button()->GetRect(), inky);
        edit_ink = pixels_where(shot, w->edit_button()->GetRect(), inky);
        return reload_ink > 10 && edit_ink > 10;
    })) << "the buttons show their pictures: "
        << reload_ink << " and " << edit_ink << " pixels of ink";
    const screenshot shot = client_area_shot(w);
    keep_screenshot(shot, "webcam_window_band");
    const wxRect link = w->page_link()->GetRect();
    EXPECT_GT(pixels_of(shot, link, grey), link.width * link.height / 2) << "the label's grey ground";
    EXPECT_EQ(pixels_where(shot, link, blue), 0) << "blue only under the pointer";
    EXPECT_GT(pixels_where(shot, link, [](unsigned p) { return (p & 0xFF) < 100; }), 5)
        << "the address is shown";

    // Under the pointer the address turns blue (the label polls where the pointer is; the motion message
    // is handed over as the server of the tests sends none without a button down).
    const wxPoint over = w->ClientToScreen(link.GetPosition() + wxPoint(20, link.height / 2));
    move_pointer(d, over.x, over.y);
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetEventObject(w->page_link());
    motion.SetPosition(w->page_link()->ScreenToClient(over));
    w->page_link()->GetEventHandler()->ProcessEvent(motion);
    ASSERT_TRUE(pump_until([&] { return pixels_where(client_area_shot(w), link, blue) > 5; }))
        << "blue and underlined under the pointer";
    keep_screenshot(client_area_shot(w), "webcam_window_link_hover");

    // A waiting download shows the busy indicator turning; its end hides it.
    progress_view waiting;
    waiting.busy_shown = true;
    w->show(waiting);
    EXPECT_TRUE(w->busy_indicator()->IsShown());
    EXPECT_TRUE(w->busy_indicator()->animating());
    ASSERT_TRUE(pump_until([&] { return w->busy_indicator()->frame_index() >= 2; }));
    ASSERT_TRUE(pump_until([&] {
        return pixels_where(client_area_shot(w), w->busy_indicator()->GetRect(),
                            [](unsigned p) { return (p & 0xFF) < 120; }) > 3;
    })) << "the indicator's dots show";
    keep_screenshot(client_area_shot(w), "webcam_window_busy");
    w->show(progress_view{});
    EXPECT_FALSE(w->busy_indicator()->IsShown());
    EXPECT_FALSE(w->busy_indicator()->animating());

    // A real click on Reload fetches the picture again; the button is grey until it has come.
    const int before = image_requests("wide.png");
    const wxRect reload = w->reload_button()->GetRect();
    const wxPoint centre = w->ClientToScreen(reload.GetPosition() + wxPoint(10, 10));
    move_pointer(d, centre.x, centre.y);
    press_button(d, 1, true);
    press_button(d, 1, false);
    ASSERT_TRUE(pump_until([&] { return image_requests("wide.png") > before; })) << "the click reached it";
    ASSERT_TRUE(pump_until([&] { return w->reload_button()->IsEnabled(); }));
}

}  // namespace
