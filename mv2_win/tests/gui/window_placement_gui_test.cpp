// Windows the program places or grows, in this process on the tests' own X server (1280 x 1024, no window
// manager to put anything right): tool windows opened with no kept place cover none of those shown; tool
// windows restored from rectangles kept on a larger screen, and the webcam picture window growing to its
// picture in the screen's corner, lie wholly on the screen; a modal dialog opened over a window that stays on
// top stays on top too, and one asked for from the main window answers it.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/timer.h>

#include <functional>
#include <sstream>

#include "in_process_toolkit.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/daylight_window.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/favorites_window.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "store/app_settings.h"
#include "store/local_store.h"

// The X headers' macros come last, after everything that could use those names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using namespace gui_test;

// The window's place and size as the X server has them.
screen_rect x_rect(wxWindow* w) {
    GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(w->GetHandle()));
    return own ? window_rect(in_process_toolkit::get().display(), gdk_x11_window_get_xid(own))
               : screen_rect{};
}

bool on_screen(const screen_rect& r) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    return r.width > 0 && r.height > 0 && screen.Contains(wxRect(r.x, r.y, r.width, r.height));
}

std::string describe(const screen_rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// A picture of the size, as the server would send it.
std::string png(int w, int h) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 40, 90, 160);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The four tool windows of the Options menu, under the ids their places are kept by.
struct tool {
    const char* id;
    std::function<wxTopLevelWindow*(wxWindow**)> make;
};
const tool tools[] = {
    {"favorites_window", [](wxWindow** slot) { return new CFavoritesDialog(slot); }},
    {"city_window", [](wxWindow** slot) { return new CCityListDialog(slot); }},
    {"webcamlist_window", [](wxWindow** slot) { return new CWebcamListDialog(slot); }},
    {"time_window", [](wxWindow** slot) { return new CDaylightDialog(slot); }},
};

bool overlap(const screen_rect& a, const screen_rect& b) {
    return wxRect(a.x, a.y, a.width, a.height).Intersects(wxRect(b.x, b.y, b.width, b.height));
}

class window_placement_gui_test : public places_test::places_db_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
    }
    void TearDown() override {
        close_webcam_windows();
        places_db_test::TearDown();
    }
};

TEST_F(window_placement_gui_test, tool_windows_kept_on_a_larger_screen_come_back_wholly_on_this_one) {
    // Kept while a screen of 1920 x 1200 was attached: past this screen's right and bottom edges.
    const rect kept(1500, 900, 1500 + 360, 900 + 420);
    for (const tool& t : tools) {
        SCOPED_TRACE(t.id);
        set_window_rect(t.id, kept);
        wxWindow* slot = nullptr;
        wxTopLevelWindow* window = t.make(&slot);
        slot = window;
        window->Show();
        ASSERT_TRUE(wait_shown(window));
        screen_rect r;
        EXPECT_TRUE(pump_until([&] { return on_screen(r = x_rect(window)); }, std::chrono::seconds(5)))
            << describe(r);
        window->Destroy();
        pump_until([&] { return false; }, std::chrono::milliseconds(50));
    }
}

TEST_F(window_placement_gui_test,
       tool_windows_with_no_kept_place_open_clear_of_the_shown_ones_a_kept_place_wins) {
    // The main window over most of the screen: alone, each tool window would open centred on it.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Mirovanta", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(wait_shown(main));
    wxWindow* slots[std::size(tools)] = {};
    std::vector<std::pair<const char*, wxTopLevelWindow*>> opened;
    for (std::size_t i = 0; i < std::size(tools); ++i) {
        SCOPED_TRACE(tools[i].id);
        wxTopLevelWindow* window = tools[i].make(&slots[i]);
        slots[i] = window;
        window->Show();
        ASSERT_TRUE(wait_shown(window));
        screen_rect r;
        EXPECT_TRUE(pump_until([&] { return on_screen(r = x_rect(window)); }, std::chrono::seconds(5)))
            << describe(r);
        for (const auto& [id, other] : opened)
            EXPECT_FALSE(overlap(r, x_rect(other)))
                << describe(r) << " covers " << id << " at " << describe(x_rect(other));
        opened.emplace_back(tools[i].id, window);
    }
    // Kept over the location list, the favourite views come back there all the same.
    const screen_rect list = x_rect(slots[1]);
    slots[0]->Destroy();
    pump_until([&] { return false; }, std::chrono::milliseconds(50));
    const wxRect kept(list.x + 20, list.y + 20, 380, 240);
    set_window_rect("favorites_window", rect(kept.x, kept.y, kept.GetRight() + 1, kept.GetBottom() + 1));
    slots[0] = tools[0].make(&slots[0]);
    slots[0]->Show();
    ASSERT_TRUE(wait_shown(slots[0]));
    screen_rect r;
    EXPECT_TRUE(pump_until(
        [&] {
            r = x_rect(slots[0]);
            return r.x == kept.x && r.y == kept.y;
        },
        std::chrono::seconds(5)))
        << describe(r);
    for (wxWindow* w : slots)
        w->Destroy();
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds(5));
}

TEST_F(window_placement_gui_test, the_webcam_window_grows_to_its_picture_without_leaving_the_screen) {
    auto* frame = new CImageFrame;
    ASSERT_TRUE(frame->create_window());
    // Where a window manager's placement may put a new window: in the screen's corner, whole at 300 x 200.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    frame->Move(screen.GetRight() + 1 - 310, screen.GetBottom() + 1 - 210);
    frame->Show();
    ASSERT_TRUE(wait_shown(frame));
    ASSERT_TRUE(pump_until([&] { return on_screen(x_rect(frame)); }));

    std::istringstream picture(png(320, 240));
    frame->view()->set_image(picture, "png");
    screen_rect r;
    // The band of 32 pixels above the picture.
    const bool grown = pump_until([&] {
        r = x_rect(frame);
        return r.width >= 320 && r.height >= 240 + 32;
    });
    EXPECT_TRUE(grown) << describe(r);
    EXPECT_TRUE(pump_until([&] { return on_screen(r = x_rect(frame)); }, std::chrono::seconds(5)))
        << describe(r);
}

// With no place kept for its picture, a webcam window opens clear of the main window's menu bar and of the
// globe view's tool bar wherever that stands, and stays clear of them as its first picture sizes it. It is
// kept above the main window, as the tool windows are.
TEST_F(window_placement_gui_test,
       a_webcam_window_with_no_kept_place_leaves_the_menus_and_the_tool_bar_clear) {
    const point kept_pos = tool_window_pos;
    const int kept_state = tool_window_state;
    // The main window over a screen of 1024 x 768, its menu bar above the view that fills the rest.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Mirovanta", wxPoint(0, 0), wxSize(1024, 768));
    auto* menus = new wxMenuBar;
    for (const char* title : {"File", "Edit", "Options", "Help"})
        menus->Append(new wxMenu, title);
    main->SetMenuBar(menus);
    wxTheApp->SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(wait_shown(main));
    db::get_connection().exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'c1', 'Cam', "
        "'', "
        "'http://127.0.0.1/page.html', 300, 15)");
    struct row {
        const char* where;
        point tool_bar;
    };
    // The tool bar's first place near the view's top left; dragged to the view's middle, where the window
    // would open alone; dragged below and right of it, where the window grown from its first place would
    // cover the bar.
    for (const row& r :
         {row{"first place", {5, 5}}, row{"middle", {460, 300}}, row{"lower right", {560, 450}}}) {
        SCOPED_TRACE(r.where);
        tool_window_pos = r.tool_bar;
        tool_window_state = 1;
        open_webcam_window("w1");
        ASSERT_EQ(owned_windows().size(), 1u);
        CImageFrame* frame = owned_windows().front();
        ASSERT_TRUE(wait_shown(frame));
        screen_rect placed;
        ASSERT_TRUE(pump_until([&] { return on_screen(placed = x_rect(frame)); }, std::chrono::seconds(5)))
            << describe(placed);
        const wxRect menu_bar = menus->GetScreenRect();
        // The bar's title strip (13 x 96) with its block of buttons (96 x 96) to its right, in the view.
        const wxPoint view = main->ClientToScreen(wxPoint(0, 0));
        const wxRect tool_bar(view + wxPoint(r.tool_bar.x, r.tool_bar.y), wxSize(13 + 96, 96));
        const wxRect window(placed.x, placed.y, placed.width, placed.height);
        EXPECT_FALSE(window.Intersects(menu_bar)) << describe(placed);
        EXPECT_FALSE(window.Intersects(tool_bar)) << describe(placed);

        // Grown to its first picture, larger than the window it was placed at, it still leaves them clear.
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(frame->GetHandle())), GTK_WINDOW(main->GetHandle()))
            << "a click on the main window would bury it";
        std::istringstream picture(png(480, 360));
        frame->view()->set_image(picture, "png");
        EXPECT_TRUE(pump_until([&] {
            placed = x_rect(frame);
            const wxRect grown(placed.x, placed.y, placed.width, placed.height);
            return placed.width >= 480 && placed.height >= 360 + webcam_band_height &&
                   !grown.Intersects(menu_bar) && !grown.Intersects(tool_bar);
        })) << "the first picture sizes it clear of the menu bar and the tool bar: "
            << describe(placed);
        close_webcam_windows();
    }
    tool_window_pos = kept_pos;
    tool_window_state = kept_state;
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); }, std::chrono::seconds(5));
}

// Answers the dialog once it is up: notes whether it stays on top and where it is, then closes it.
class dialog_probe : public wxTimer {
  public:
    explicit dialog_probe(std::function<void(wxDialog*)> look) : look_(std::move(look)) { Start(20); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal() && dialog->IsShown()) {
                Stop();
                look_(dialog);
                dialog->EndModal(wxID_CANCEL);
                return;
            }
    }

  private:
    std::function<void(wxDialog*)> look_;
};

TEST_F(window_placement_gui_test, a_notice_over_a_window_that_stays_on_top_stays_on_top_centred_on_it) {
    // The program's main window, behind the tool window the user works in.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Mirovanta", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(wait_shown(main));
    set_window_rect("favorites_window", rect(700, 600, 1072, 800));
    wxWindow* slot = nullptr;
    auto* favorites = new CFavoritesDialog(&slot);
    slot = favorites;
    favorites->Show();
    ASSERT_TRUE(wait_shown(favorites));
    ASSERT_TRUE(favorites->HasFlag(wxSTAY_ON_TOP)) << "restored windows stay on top";
    // The keyboard goes where the pointer is on this server.
    const wxRect favorites_rect = favorites->GetScreenRect();
    move_pointer(in_process_toolkit::get().display(), favorites_rect.x + 20, favorites_rect.y + 20);
    favorites->SetFocus();
    ASSERT_TRUE(pump_until(
        [&] { return favorites->IsActive() && wxGetTopLevelParent(wxGetActiveWindow()) == favorites; }));

    bool on_top = false;
    wxWindow* parent = nullptr;
    wxRect placed;
    dialog_probe probe([&](wxDialog* dialog) {
        on_top = dialog->HasFlag(wxSTAY_ON_TOP);
        parent = dialog->GetParent();
        placed = dialog->GetScreenRect();
    });
    message_dialog("A notice", nullptr);
    EXPECT_EQ(parent, favorites) << "owned by the window that asked";
    EXPECT_TRUE(on_top);
    const wxRect owner = favorites->GetScreenRect();
    EXPECT_NEAR(placed.x + placed.width / 2, owner.x + owner.width / 2, 2);
    EXPECT_NEAR(placed.y + placed.height / 2, owner.y + owner.height / 2, 2);

    // The keyboard goes back to the main window, where no control takes it (the user clicked its title):
    // the next dialog answers the main window, not the one the last dialog stood on.
    const wxRect main_rect = main->GetScreenRect();
    move_pointer(in_process_toolkit::get().display(), main_rect.x + 100, main_rect.y + 100);
    ASSERT_TRUE(pump_until([&] { return main->IsActive(); })) << "the main window never became active";
    parent = nullptr;
    dialog_probe again([&](wxDialog* dialog) { parent = dialog->GetParent(); });
    message_dialog("Another notice", nullptr);
    EXPECT_EQ(parent, main) << "owned by " << (parent ? parent->GetLabel() : wxString("nothing"));
    favorites->Destroy();
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
}

}  // namespace
