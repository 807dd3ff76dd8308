// The legend panels the program opens in a corner of the view keep off the tool bar when the user has moved
// the bar into that corner: every button and the bar's title stay uncovered and keep their clicks, and the
// panel stays whole inside the view with its picture beside its title bar.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "imaging/settings_panel.h"
#include "imaging/tool_bar.h"
#include "layers/history_panels.h"
#include "layers/tests/ocean_fixture.h"

namespace {

class panel_placement_test : public ocean_test::fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        const rgb_color grey{0xC000, 0xC000, 0xC000};
        cache_legend("quake_legend", {80, 96}, grey);
        cache_legend("cloud_legend", {108, 40}, grey);
        cache_legend("sst_legend", {130, 70}, grey);
        cache_legend("sst_legend_eng", {130, 70}, grey);
    }
    // Where the panel's shown sprites lie in the view.
    static rect shown_extent(const panel& p) {
        rect extent = p.title()->bounds();
        for (const sprite* s : p.sprites())
            if (s->visible() && s->size().x > 0) extent = extent.join(s->bounds());
        return extent;
    }
    static bool meet(const rect& a, const rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    static std::string text(const rect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    static point middle(const sprite& s) {
        return s.position() + s.offset() + point(s.size().x / 2, s.size().y / 2);
    }
};

TEST_F(panel_placement_test, legend_panels_opened_where_the_tool_bar_lies_leave_it_uncovered) {
    show_storms = show_quakes = true;
    const struct {
        const char* name;
        point tool_bar_at;
        std::function<panel*()> open;
        std::function<void(panel*)> close;
        point size;
    } cases[] = {
        {"earthquake legend",
         {5, 260},
         [] {
             quake::load_quakes(0, true);
             return static_cast<panel*>(quake::manager()->legend());
         },
         [](panel*) { quake::unload_quakes(); },
         {14 + 80, 96}},
        {"storm legend",
         {640 - 109 - 5, 480 - 96 - 5},
         [] {
             storm::load_storms(0, true);
             return static_cast<panel*>(storm::instance()->panel());
         },
         [](panel*) { storm::unload_storms(); },
         {14 + 174, 130}},
        {"cloud legend",
         {5, 480 - 96 - 5},
         [] { return static_cast<panel*>(new cloud_panel()); },
         [](panel* p) { delete p; },
         {14 + 108, 40}},
        {"sea temperature legend",
         {5, 480 - 96 - 5},
         [] { return static_cast<panel*>(new sst_panel()); },
         [](panel* p) { delete p; },
         {14 + 130, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tool_window_pos = c.tool_bar_at;
        tool_window_state = 1;
        tool_bar bar(&world_);
        panel* opened = c.open();
        ASSERT_NE(opened, nullptr);
        const point at = *opened->anchor();
        EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + c.size.x <= 640 && at.y + c.size.y <= 480)
            << "inside the view: " << at.x << "," << at.y;
        EXPECT_EQ(opened->title()->position(), at);
        for (sprite* s : opened->sprites())
            if (s != opened->title() && s != opened->close_button()) {
                EXPECT_EQ(s->position(), at + point(14, 0)) << "the legend beside its title bar";
                EXPECT_GT(s->size().x, 0) << "the legend's picture is there";
            }
        // The buttons of the view's own switches; the data layers' places stay empty without a registry.
        int checked = 0;
        for (int i = 0; i < 16; ++i) {
            image_sprite* button = bar.button(i / 4, i % 4);
            if (!button->listener()) continue;
            EXPECT_EQ(world_.hit_test(middle(*button)), button) << "button " << i;
            ++checked;
        }
        EXPECT_GE(checked, 7);
        EXPECT_EQ(world_.hit_test(middle(*bar.title())), bar.title()) << "the bar's title";
        c.close(opened);
    }
}

// The sea-temperature and cloud legends share the lower-left corner. Moved beside a tool bar the user left
// there, or pulled together by a small view, the one shown later goes beside the other: neither covers the
// other's colour bar, and they part again when the view grows.
TEST_F(panel_placement_test, legends_shown_together_lie_apart_beside_the_tool_bar_and_through_resizes) {
    const struct {
        const char* what;
        point tool_bar_at;
    } cases[] = {
        {"the tool bar over both legends' places", {5, 480 - 96 - 5}},
        {"the tool bar elsewhere", {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world_.reset_params(nullptr, {640, 480}, 16);
        tool_window_pos = c.tool_bar_at;
        tool_window_state = 1;
        tool_bar bar(&world_);
        auto sst = std::make_unique<sst_panel>();
        auto clouds = std::make_unique<cloud_panel>();
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const point view = world_.size();
            const rect a = shown_extent(*sst), b = shown_extent(*clouds);
            ASSERT_GT(a.size().x, 14) << "the sea-temperature legend's picture is there";
            ASSERT_GT(b.size().x, 14) << "the cloud legend's picture is there";
            EXPECT_FALSE(meet(a, b)) << text(a) << " and " << text(b);
            for (const rect& e : {a, b}) {
                EXPECT_FALSE(meet(e, world_.keep_clear_area())) << text(e);
                EXPECT_TRUE(e.left >= 0 && e.top >= 0 && e.right <= view.x && e.bottom <= view.y) << text(e);
            }
        };
        check("opened");
        world_.reset_params(nullptr, {460, 310}, 16);
        check("in a small view");
        world_.reset_params(nullptr, {640, 480}, 16);
        check("grown again");
        world_.reset_params(nullptr, {900, 700}, 16);
        check("grown larger");
    }
}

// In a small view a pop-up the user opened keeps its place, and the legends give way to it: they go where
// they cover neither the pop-up nor each other.
TEST_F(panel_placement_test, in_a_small_view_the_legends_give_way_to_the_buoy_pop_up) {
    cache_legend("buoy_titlebar", {13, 110}, {0, 0, 0xFFFF});
    world_.reset_params(nullptr, {460, 310}, 16);
    tool_window_pos = {5, 5};
    tool_window_state = 1;
    tool_bar bar(&world_);
    auto sst = std::make_unique<sst_panel>();
    auto clouds = std::make_unique<cloud_panel>();
    bobs_window_pos = {10, 190};
    buoy::show_popup("B1");
    buoy_popup* popup = buoy::popup_instance();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(bobs_window_pos, point(10, 190)) << "the pop-up keeps its place";
    const rect pop = popup->room();
    ASSERT_GT(pop.size().x, 0);
    const rect a = shown_extent(*sst), b = shown_extent(*clouds);
    for (const rect& e : {a, b}) {
        EXPECT_FALSE(meet(e, pop)) << text(e) << " over the pop-up " << text(pop);
        EXPECT_FALSE(meet(e, world_.keep_clear_area())) << text(e);
        EXPECT_TRUE(e.left >= 0 && e.top >= 0 && e.right <= 460 && e.bottom <= 310) << text(e);
    }
    EXPECT_FALSE(meet(a, b)) << text(a) << " and " << text(b);
    buoy::close_popup();
}

// The settings panel, opened to be used, keeps its place, and the legends under it give way where the view
// has room: whether they were shown before it or after it (as after a restart with the panel open).
TEST_F(panel_placement_test, the_legends_give_way_to_the_settings_panel) {
    for (const bool legends_first : {true, false}) {
        SCOPED_TRACE(legends_first ? "legends shown first" : "settings panel shown first");
        world_.reset_params(nullptr, {900, 620}, 16);
        // The bar in the bottom-left corner: the legends stand above it, where the panel reaches down to.
        tool_window_pos = {5, 620 - 96 - 5};
        tool_window_state = 1;
        options_window_pos = {5, 110};
        tool_bar bar(&world_);
        std::unique_ptr<sst_panel> sst;
        std::unique_ptr<cloud_panel> clouds;
        if (legends_first) {
            sst = std::make_unique<sst_panel>();
            clouds = std::make_unique<cloud_panel>();
            ASSERT_TRUE(meet(shown_extent(*sst).join(shown_extent(*clouds)), rect(5, 110, 120, 420)))
                << "a legend stands where the panel opens";
        }
        new settings_panel(view_services_);
        if (!legends_first) {
            sst = std::make_unique<sst_panel>();
            clouds = std::make_unique<cloud_panel>();
        }
        const rect settings = settings_panel_instance->room();
        ASSERT_GT(settings.size().y, 200);
        EXPECT_EQ(settings_panel_instance->title()->position(), point(5, 110)) << "the panel keeps its place";
        for (const rect& e : {shown_extent(*sst), shown_extent(*clouds)}) {
            EXPECT_FALSE(meet(e, settings)) << text(e) << " under the panel " << text(settings);
            EXPECT_FALSE(meet(e, world_.keep_clear_area())) << text(e);
            EXPECT_TRUE(e.left >= 0 && e.top >= 0 && e.right <= 900 && e.bottom <= 620) << text(e);
        }
        EXPECT_FALSE(meet(shown_extent(*sst), shown_extent(*clouds)));
        delete settings_panel_instance;
    }
}

}  // namespace
