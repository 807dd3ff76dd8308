/*
 * Tests the webcam layer against a fixture database with two cities and four webcams. One webcam
 * names a city code with no cities row. The tests check how a city icon's display range is chosen
 * from its webcams or from the user's setting, and when icons are shown as the zoom changes. They
 * also check what a press opens, how the list panel lays out its title bar, and that the refresh
 * timer keeps running after the layer is hidden. Each test starts by calling load_webcams and
 * reads the result back through the map-icon registry.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/title_bar.h"
#include "layers/tests/layers_fixture.h"
#include "store/app_settings.h"

namespace {

using layers_test::fixture;

class webcam_layer : public fixture {
  protected:
    // c1 gets two webcams (ranges 300 and 700), c2 gets one, and wd points at c9, which has no
    // cities row, so the layer must skip it. The window opener is replaced, so a press only
    // records the webcam code in opened_.
    void SetUp() override {
        fixture::SetUp();
        add_city("c1", "Lisboa", 38.7, -9.1);
        add_city("c2", "Porto", 41.1, -8.6);
        add_webcam("wa", "c1", "Harbour", 300);
        add_webcam("wb", "c1", "Bridge", 700);
        add_webcam("wc", "c2", "Square", 500);
        add_webcam("wd", "c9", "Nowhere", 900);  // a city that is not in the cities table
        test_layer_services().open_webcam_window = [this](const std::string& wcode) {
            opened_.push_back(wcode);
        };
        // The last test clears this flag and expects the follow-up reload to build no icons.
        show_webcams = true;
    }
    static void add_city(const char* code, const char* name, double latitude, double longitude) {
        exec("insert into cities (ccode, name, latitude, longitude) values (?, ?, ?, ?)", code, name,
             latitude, longitude);
    }
    static void add_webcam(const char* wcode, const char* ccode, const char* title, int drange) {
        exec(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, ?, ?, "
            "'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', ?, 60)",
            wcode, ccode, title, drange);
    }
    // Webcam codes in the order the layer asked to open them.
    std::vector<std::string> opened_;
};

TEST_F(webcam_layer, city_ranges_with_and_without_the_setting_and_after_an_edit) {
    webcams::load_webcams(0);
    // The load leaves exactly one job; the hidden-layer test expects a second one once the clock
    // passes the refresh period.
    EXPECT_EQ(jobs_.size(), 1u);
    EXPECT_EQ(webcams::icon_cities(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(find_map_icon("c9"), nullptr);
    // c1 has webcams of range 300 and 700, so its icon takes 700.
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 700) << "the largest range of its webcams";
    EXPECT_EQ(webcams::city_display_range("c1"), 700);

    webcams::set_city_display_range("c1", 200);
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 200);
    EXPECT_EQ(webcams::city_display_range("c1"), 200);
    run_follow_ups();  // the reload unloads and loads again
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 200) << "the setting holds after a reload";

    // A setting of 0 drops the icon at once. After a fresh load c1 is back at 700, its webcams'
    // largest range, and keeps neither 0 nor the earlier 200.
    webcams::set_city_display_range("c1", 0);
    EXPECT_EQ(find_map_icon("c1"), nullptr) << "a range of 0 removes the icon at once";
    webcams::unload_webcams();
    webcams::load_webcams(0);
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 700);

    // An edited webcam of range 300 gives its city that range until the next load.
    webcams::update_webcam_city_icon("wa");
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 300);
    // wc is the only webcam of c2, so the test expects the whole c2 icon to go.
    webcams::remove_webcam_city_icon("wc");
    EXPECT_EQ(find_map_icon("c2"), nullptr);
}

// 1 is the smallest range that still gives an icon, since 0 removes it. Both sources are checked,
// a webcam's drange and the stored setting, and then zoom 1 must show both.
TEST_F(webcam_layer, the_smallest_range_still_gives_an_icon_shown_when_fully_zoomed_in) {
    add_city("c3", "Faro", 37.0, -7.9);
    add_webcam("wf", "c3", "Beach", 1);
    webcams::load_webcams(0);
    EXPECT_EQ(entry_range("c3", icon_kind::webcam_city), 1) << "from the city's webcams";
    webcams::set_city_display_range("c2", 1);
    EXPECT_EQ(entry_range("c2", icon_kind::webcam_city), 1) << "from the user's setting";
    webcams::unload_webcams();
    webcams::load_webcams(0);
    EXPECT_EQ(entry_range("c2", icon_kind::webcam_city), 1) << "the setting of 1 is kept";
    // An icon is shown while the zoom position is no greater than its range, so at position 1 even
    // range 1 shows.
    zoom_ = 1;
    update_map_icons();
    for (const char* city : {"c2", "c3"}) {
        ASSERT_NE(find_map_icon(city), nullptr) << city;
        EXPECT_TRUE(find_map_icon(city)->shown) << city;
    }
}

TEST_F(webcam_layer, icons_show_while_the_zoom_position_is_within_their_range) {
    webcams::load_webcams(0);
    // Pairs of zoom position and expected visibility for c1 at range 700: 700 is the last position
    // shown, 701 the first hidden, and 200 lies well inside.
    const int zooms[][2] = {{700, 1}, {701, 0}, {200, 1}};
    for (const auto& z : zooms) {
        zoom_ = z[0];
        update_map_icons();
        EXPECT_EQ(find_map_icon("c1")->shown, z[1] == 1) << z[0];
    }
}

TEST_F(webcam_layer, a_click_opens_the_one_webcam_or_the_city_list_in_title_order) {
    webcams::load_webcams(0);
    // c2 has one webcam, so a press opens wc directly and no list panel appears.
    entry_listener("c2", icon_kind::webcam_city)->on_mouse_down({});
    EXPECT_EQ(opened_, (std::vector<std::string>{"wc"}));
    EXPECT_EQ(webcams::list_panel(), nullptr);

    // c1 has two webcams, so a press opens a panel named after the city instead.
    entry_listener("c1", icon_kind::webcam_city)->on_mouse_down({});
    ASSERT_NE(webcams::list_panel(), nullptr);
    EXPECT_EQ(webcams::list_panel()->name(), "Lisboa");
    std::vector<std::string> titles;
    webcam_list_item* first = nullptr;
    // Only webcam_list_item sprites count as rows; any other sprite in the panel is skipped.
    for (sprite* s : webcams::list_panel()->sprites())
        if (auto* item = dynamic_cast<webcam_list_item*>(s)) {
            titles.push_back(item->text());
            if (!first) first = item;
        }
    // Title order puts Bridge before Harbour, even though wa (Harbour) was added first.
    EXPECT_EQ(titles, (std::vector<std::string>{"Bridge", "Harbour"}));
    ASSERT_NE(first, nullptr);
    // Pressing the first row opens its webcam, wb (Bridge).
    first->listener()->on_mouse_down({});
    EXPECT_EQ(opened_.back(), "wb");

    // A second city's list takes the place of the first.
    add_webcam("we", "c2", "Avenue", 100);
    // Showing c2's list replaces Lisboa's panel with one named Porto.
    webcams::show_city_list("c2");
    EXPECT_EQ(webcams::list_panel()->name(), "Porto");
    // Unloading also closes the open list and empties the map-icon registry.
    webcams::unload_webcams();
    EXPECT_EQ(webcams::list_panel(), nullptr);
    EXPECT_TRUE(map_icons().empty());
}

// The list's title bar shows the city's name whole: right of the close button, which would otherwise cover
// its first letters when the name is wider than every webcam title, and with at least as much bar after it.
TEST_F(webcam_layer, the_city_name_shows_whole_beside_the_close_button) {
    // Alabaster is wider than both of its titles, Pier and Dam; the c2 title added below is wider
    // than Porto.
    add_city("c3", "Alabaster", 33.2, -86.8);
    add_webcam("wf", "c3", "Pier", 300);
    add_webcam("wg", "c3", "Dam", 300);
    add_webcam("we", "c2", "Avenue of the Allies, looking north", 100);
    const struct {
        const char* ccode;
        const char* why;
    } cases[] = {
        {"c3", "the name wider than every title"},
        {"c1", "a short name over short titles"},
        {"c2", "a title wider than the name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        webcams::show_city_list(c.ccode);
        loop_.run_until_idle();  // the bar's strip and the button's picture arrive
        webcam_list_panel* list = webcams::list_panel();
        ASSERT_NE(list, nullptr);
        auto* bar = dynamic_cast<title_bar*>(list->title());
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->frames() && bar->frames()->count() > 0);
        const media::pixel_buffer* picture = bar->frames()->frame(0)->pixels();
        ASSERT_NE(picture, nullptr);
        // Whatever is not a piece of the strip is the name's ink.
        std::vector<std::uint16_t> strip;
        // The strip colours and each pixel both go through pack_555, so they are compared in the
        // same form.
        for (int k = 0; k < 3; ++k)
            strip.push_back(media::pack_555(controls_test::frame_colour(k)));
        // first starts at the width and last at -1, so any ink column lowers or raises them. last
        // staying at -1 means no ink was found.
        int first = picture->width(), last = -1;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x)
                if (std::find(strip.begin(), strip.end(), media::pack_555(picture->get_pixel(x, y))) ==
                    strip.end()) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, 0) << "no name on the bar";
        const rect panel = bar->bounds();
        const rect button = list->close_button()->bounds();
        ASSERT_EQ(button.size(), point(10, 10)) << "the button's picture came";
        // Bar columns are turned into screen columns. For example, a bar at left 100 with ink in
        // columns 14 to 60 gives name_left 114 and name_right 161, one past the last ink column.
        const int name_left = panel.left + first, name_right = panel.left + last + 1;
        EXPECT_GT(name_left, button.right) << "the name starts clear of the close button";
        EXPECT_LT(name_right, panel.right) << "the name ends inside the panel";
        EXPECT_GE(panel.right - name_right, name_left - button.right)
            << "the margin after the name is no smaller than the gap after the button";
    }
}

TEST_F(webcam_layer, hidden_the_timer_keeps_refreshing_and_the_reload_builds_nothing) {
    webcams::load_webcams(0);
    show_webcams = false;
    webcams::unload_webcams();
    // Just past 172800, so one refresh falls due although the layer was unloaded: the timer
    // outlives the unload and adds the second job.
    advance(172800.5);
    EXPECT_EQ(jobs_.size(), 2u);
    // The refresh's follow-up finds show_webcams false, so it makes no icon.
    run_follow_ups();
    EXPECT_TRUE(map_icons().empty());
}

}  // namespace
