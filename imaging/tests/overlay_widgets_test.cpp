/*
 * Checks the overlay sprites drawn on the fixture's 640 x 480, 16-bit sprite world: tooltip timing
 * and placement, the coordinate readout, the download progress bar with its size text and fill
 * rules, the geo marker's city label and the timed status message. advance() moves the fixture's
 * clock so timers fire, pixel_at() reads the composed view, and world_.reset_params() resizes the
 * view to check how each sprite follows its edges.
 */
#include <gtest/gtest.h>

#include "foundation/progress_listener.h"
#include "imaging/button_listener.h"
#include "imaging/coordinate_readout.h"
#include "imaging/geo_marker_sprite.h"
#include "imaging/icon_depth.h"
#include "imaging/place_services.h"
#include "imaging/progress_bar_sprite.h"
#include "imaging/status_message_sprite.h"
#include "imaging/tests/controls_fixture.h"
#include "imaging/tooltip_sprite.h"

namespace {

// Adds target(), a red 20 x 10 button sprite whose button_listener carries the tooltip text key.
class overlay_widgets_test : public controls_test::fixture {
  protected:
    // A 20 x 10 sprite at the point, with a tooltip when the key is given.
    std::unique_ptr<sprite> target(point at, const char* key) {
        auto s = std::make_unique<sprite>(&world_);
        auto image = std::make_unique<offscreen_image>();
        image->create_blank({20, 10}, 16, {0xFFFF, 0, 0});
        s->set_image(std::move(image));
        auto* listener = new button_listener(s.get());
        // An empty key stands for a sprite with no tooltip, which tooltip_sprite ignores.
        listener->set_text_key(key);
        s->set_listener(listener);
        s->set_position(at);
        return s;
    }
};

}  // namespace

TEST_F(overlay_widgets_test, tooltip_appears_after_a_rest_above_the_sprite_and_goes_after_eight_seconds) {
    tooltip_sprite tip(&world_);
    auto button = target({300, 200}, "tool:default");
    // Hovering starts tracking at once; the tip itself waits for the rest timer.
    tip.hover_changed(button.get(), {305, 250});
    EXPECT_EQ(tip.tracked(), button.get());
    // Not shown after 0.5 s but shown after 0.7 s, so the rest delay lies between the two.
    advance(0.5);
    EXPECT_FALSE(tip.shown());
    advance(0.2);
    ASSERT_TRUE(tip.shown());
    EXPECT_TRUE(tip.visible());
    const point own = tip.size();
    EXPECT_GT(own.x, 10);
    // x centres the tip on the 20-pixel-wide sprite (sprite x + 10 - half the tip width); y puts
    // its bottom on the sprite's top row.
    EXPECT_EQ(tip.position(), point(300 + 10 - own.x / 2, 200 - own.y)) << "centred just above the sprite";
    EXPECT_EQ(tip.layer(), 1);
    EXPECT_EQ(pixel_at(tip.position()), 0) << "framed in black";
    // 0x7FE0 is yellow at depth 16 (full red and green).
    EXPECT_EQ(pixel_at(tip.position() + point(1, 1)), 0x7FE0) << "on yellow";
    // The same sprite again changes nothing.
    tip.hover_changed(button.get(), {306, 251});
    EXPECT_TRUE(tip.shown());
    // The tip hides itself about eight seconds after it appeared.
    advance(8.1);
    EXPECT_FALSE(tip.shown());
    EXPECT_FALSE(tip.visible());
}

TEST_F(overlay_widgets_test, tooltip_moves_off_the_cursor_and_stays_in_the_view) {
    const struct {
        point sprite_at;
        point cursor;
        // -1 expects the natural place, -2 a place lifted above the cursor, -3 a place below the
        // sprite.
        int y;  // -1: the natural place
    } cases[] = {
        {{300, 200}, {305, 250}, -1},  // the cursor below: natural place
        {{300, 200}, {305, 195}, -2},  // above the sprite: moved up in 2-pixel steps above the cursor
        {{300, 200}, {305, 200}, -2},  // the tip would end exactly on the cursor row: moved too
        {{300, 10}, {305, 12}, -3},    // near the top: below the sprite, never over it
        {{300, 0}, {305, 9}, -3},      // at the very top
    };
    for (const auto& c : cases) {
        tooltip_sprite tip(&world_);
        auto button = target(c.sprite_at, "tool:default");
        tip.hover_changed(button.get(), c.cursor);
        advance(0.6);
        ASSERT_TRUE(tip.shown());
        const int h = tip.size().y;
        const int natural = c.sprite_at.y - h;
        if (c.y == -1) {
            EXPECT_EQ(tip.position().y, natural);
        } else if (c.y == -2) {
            // The tip's bottom stays strictly above the cursor row and at most 2 rows above it.
            EXPECT_LT(tip.position().y + h, c.cursor.y);
            EXPECT_GE(tip.position().y + h, c.cursor.y - 2);
            // The lift from the natural place is a whole number of 2-pixel steps.
            EXPECT_EQ((natural - tip.position().y) % 2, 0);
        } else {
            // Below the 10-pixel-high sprite, within 4 rows of its bottom, and below the cursor.
            EXPECT_GE(tip.position().y, c.sprite_at.y + 10) << "clear of the sprite";
            EXPECT_GT(tip.position().y, c.cursor.y) << "clear of the cursor";
            EXPECT_LE(tip.position().y, c.sprite_at.y + 14);
        }
    }
}

TEST_F(overlay_widgets_test, a_tip_never_covers_its_sprite_and_stays_inside_the_view) {
    // A 23 x 23 button of a tool bar moved about the view, the cursor resting on its middle; the view is
    // 640 x 480 and the tip 60 x 16.
    const point view{640, 480}, button{23, 23}, own{60, 16};
    // Walks the button over the view in steps of 7 rows and 37 columns, covering every edge
    // region.
    for (int y = 0; y <= view.y - button.y; y += 7)
        for (int x = 0; x <= view.x - button.x; x += 37) {
            const point at{x, y};
            // The cursor rests on the button's middle pixel, (11, 11) from its corner.
            const point tip = tip_position(at, button, own, at + point(11, 11), view);
            SCOPED_TRACE(testing::Message() << "button at " << x << "," << y);
            EXPECT_TRUE(tip.x >= 0 && tip.y >= 0 && tip.x + own.x <= view.x && tip.y + own.y <= view.y)
                << "tip at " << tip.x << "," << tip.y;
            // Apart means the tip lies wholly above or wholly below the button's rows.
            const bool apart = tip.y + own.y <= at.y || tip.y >= at.y + button.y;
            EXPECT_TRUE(apart) << "tip at " << tip.x << "," << tip.y;
        }
}

TEST_F(overlay_widgets_test, tooltip_ignores_sprites_without_text_and_forgets_deleted_ones) {
    tooltip_sprite tip(&world_);
    auto with_text = target({100, 100}, "tool:default");
    auto without = target({200, 100}, "");
    tip.hover_changed(with_text.get(), {105, 120});
    EXPECT_TRUE(tip.timer_armed());
    // Moving to a sprite without text stops the timer armed for the previous one.
    tip.hover_changed(without.get(), {205, 120});
    EXPECT_FALSE(tip.timer_armed()) << "the pending timer stops";
    advance(1.0);
    EXPECT_FALSE(tip.shown());
    tip.hover_changed(with_text.get(), {105, 120});
    // Deletes the tracked sprite while its timer is still armed; the tip must drop it, leaving
    // tracked() null.
    with_text.reset();
    advance(1.0);  // the address sanitizer checks that the deleted sprite is not read
    EXPECT_FALSE(tip.shown());
    EXPECT_EQ(tip.tracked(), nullptr);
    // Hovering the tip itself hides it.
    auto again = target({300, 100}, "tool:default");
    tip.hover_changed(again.get(), {305, 120});
    advance(0.6);
    ASSERT_TRUE(tip.shown());
    // The tip sprite itself counts as a hover target that hides it.
    tip.hover_changed(&tip, {305, 95});
    EXPECT_FALSE(tip.shown());
    EXPECT_EQ(tip.tracked(), nullptr);
}

// Latitude comes first with N or S, longitude second with E or W; negative zero reads as N and E,
// and rounding to two decimals can carry, as 179.999 to 180.00.
TEST_F(overlay_widgets_test, coordinate_text_has_two_decimals_and_directions) {
    const struct {
        double longitude, latitude;
        const char* text;
    } cases[] = {
        {-3.25, 45.5, "45.50 N, 3.25 W"},
        {0.0, -0.0, "0.00 N, 0.00 E"},
        {-0.0, -12.126, "12.13 S, 0.00 E"},
        {179.999, -90.0, "90.00 S, 180.00 E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coordinate_text(c.longitude, c.latitude), c.text) << c.longitude << " " << c.latitude;
}

TEST_F(overlay_widgets_test, coordinate_readout_sits_in_the_top_right_corner) {
    coordinate_readout readout(&world_);
    readout.set_position(10.0, 20.0);
    // Layer 100, 2 pixels in from the top and right edges.
    EXPECT_EQ(readout.layer(), 100);
    EXPECT_EQ(readout.position(), point(640 - readout.size().x - 2, 2));
    EXPECT_EQ(pixel_at(readout.position() + point(1, 1)), 0x7FFF) << "white inside its black frame";
    world_.reset_params(nullptr, {800, 600}, 16);
    // After the view grows to 800 x 600 the readout moves to the new right edge.
    EXPECT_EQ(readout.position(), point(800 - readout.size().x - 2, 2));
}

TEST(download_rules, size_texts_and_fill) {
    const struct {
        std::int64_t done;
        const char* text;
    } texts[] = {{0, "0"}, {1023, "1023"}, {1024, "1K"}, {2047, "1K"}, {5 * 1024 * 1024, "5120K"}};
    for (const auto& t : texts)
        EXPECT_EQ(download_size_text(t.done), t.text);
    const struct {
        std::int64_t done, total;
        int width, fill;
    } fills[] = {
        {0, 0, 120, 0},  // nothing known: empty, no division
        {50, 100, 120, 60},
        {100, 100, 120, 120},
        {300, 100, 120, 120},                         // clamped
        {3'000'000'000LL, 4'000'000'000LL, 120, 90},  // products beyond 32 bits
        {-5, 100, 120, 0},
    };
    for (const auto& f : fills)
        EXPECT_EQ(progress_fill(f.done, f.total, f.width), f.fill) << f.done << "/" << f.total;
}

TEST_F(overlay_widgets_test, progress_bar_follows_the_running_downloads) {
    progress_bar_sprite bar(&world_);
    // 120 x 10, 10 pixels from the right edge and 20 above the bottom, layer 400, hidden while
    // nothing downloads.
    ASSERT_EQ(bar.size(), point(120, 10));
    EXPECT_EQ(bar.position(), point(640 - 120 - 10, 480 - 10 - 20));
    EXPECT_FALSE(bar.visible());
    EXPECT_EQ(bar.layer(), 400);
    const std::uint16_t full = controls_test::word_of(controls_test::frame_colour(1));
    const std::uint16_t empty = controls_test::word_of(controls_test::frame_colour(0));

    const int id = register_active_request("http://127.0.0.1/a");
    // A total of 0 means the size is not known yet; the bar shows empty rather than dividing.
    update_active_request(id, 0, 0);
    advance(1.0);
    EXPECT_TRUE(bar.visible());
    EXPECT_EQ(pixel_at(bar.position()), empty) << "a total of 0 shows the empty bar";

    // 30K of 60K fills half: columns 0 to 59 are full, column 60 onwards empty.
    update_active_request(id, 30 * 1024, 60 * 1024);
    advance(0.1);
    EXPECT_EQ(pixel_at(bar.position() + point(59, 5)), full);
    EXPECT_EQ(pixel_at(bar.position() + point(60, 5)), empty);
    EXPECT_TRUE(bar.size_text().visible());
    // last_shown() holds the received byte count the bar last drew.
    EXPECT_EQ(bar.last_shown(), 30 * 1024);

    // A total below what arrived counts as equal: the bar is full.
    update_active_request(id, 5000, 100);
    std::int64_t done = 0, total = 0;
    // active_download_bytes raises the total to the received count, so 5000 of 100 reports 5000 of
    // 5000.
    ASSERT_TRUE(active_download_bytes(done, total));
    EXPECT_EQ(done, 5000);
    EXPECT_EQ(total, 5000);
    advance(0.1);
    EXPECT_EQ(pixel_at(bar.position() + point(119, 5)), full);
    EXPECT_EQ(pixel_at(bar.position()), full);

    release_active_request(id);
    // Once released no download is running, so no bytes are reported and the bar and its size text
    // hide on the next tick.
    EXPECT_FALSE(active_download_bytes(done, total));
    advance(0.1);
    EXPECT_FALSE(bar.visible());
    EXPECT_FALSE(bar.size_text().visible());

    bar.pause(true);
    // While paused the bar's qt_sprite() is null.
    EXPECT_EQ(bar.qt_sprite(), nullptr);
    bar.pause(false);
}

TEST_F(overlay_widgets_test, geo_marker_shows_the_city_label_at_its_place_in_front_of_the_icons) {
    int labels = 0;
    // Resolves only "PAR", to Paris at 48.85 N, 2.35 E, and counts the lookups.
    places().city_label = [&](const std::string& city, const std::string& observation, std::string& text,
                              double& latitude, double& longitude) {
        ++labels;
        EXPECT_TRUE(observation.empty());
        if (city != "PAR") return false;
        text = "Paris";
        latitude = 48.85;
        longitude = 2.35;
        return true;
    };
    double depth = 25.0;
    // The projection stub maps a place to x = longitude * 10 and y = latitude * 5 at the depth
    // held in depth.
    view_services_.on_latlon_to_screen = [&](double longitude, double latitude, double radius, int& x, int& y,
                                             double& d) {
        EXPECT_DOUBLE_EQ(radius, 1.0);
        x = static_cast<int>(longitude * 10);
        y = static_cast<int>(latitude * 5);
        d = depth;
        return true;
    };
    geo_marker_sprite marker(&world_);
    marker.set_place("PAR");
    EXPECT_TRUE(marker.visible());
    EXPECT_TRUE(marker.animated());
    // Projected and truncated: 2.35 * 10 gives 23 and 48.85 * 5 gives 244.
    EXPECT_EQ(marker.position(), point(23, 244));
    // A lower layer draws in front, so the label's layer is below that of icons at the same depth.
    EXPECT_LT(marker.layer(), layer_for_depth(depth)) << "in front of icons at the same depth";
    EXPECT_TRUE(marker.timer_armed());
    advance(4.0);
    // Setting the same name again does no new lookup and leaves the 5-second timer running, so the
    // label clears at 5.1 s.
    marker.set_place("PAR");  // the same name: the timer is not restarted
    EXPECT_EQ(labels, 1);
    advance(1.1);
    EXPECT_FALSE(marker.visible()) << "cleared after 5 s";
    EXPECT_TRUE(marker.place().empty());

    marker.set_place("PAR");
    depth = -1;
    // A failed projection hides the marker on the next animate(), as for a place behind the globe.
    view_services_.on_latlon_to_screen = [](double, double, double, int&, int&, double&) { return false; };
    world_.animate();
    EXPECT_FALSE(marker.visible()) << "behind the globe";
    // A name the lookup does not resolve hides the marker and stops its animation.
    marker.set_place("XXX");
    EXPECT_FALSE(marker.visible());
    EXPECT_FALSE(marker.animated());
}

TEST_F(overlay_widgets_test, status_message_shows_for_its_seconds_in_the_bottom_left_corner) {
    status_message_sprite status(&world_);
    status.show("Connected", 3.0);
    EXPECT_TRUE(status.visible());
    // Bottom-left, 2 pixels from the left edge and 4 above the bottom of the 640 x 480 view.
    EXPECT_EQ(status.position(), point(2, 480 - status.size().y - 4));
    advance(2.9);
    EXPECT_TRUE(status.visible());
    advance(0.2);
    EXPECT_FALSE(status.visible());
    EXPECT_FALSE(status.timer_armed());
    status.show("Connected", 3.0);
    world_.reset_params(nullptr, {800, 600}, 16);
    // After the resize to 800 x 600 the message sits 2 pixels above the new bottom edge.
    EXPECT_EQ(status.position(), point(2, 600 - status.size().y - 2));
}
