// The view's own controls over the real globe: the tool bar, the tooltip, the coordinate read-out and the
// place markers show in the frame handed to the window and answer scripted hovers and clicks.
#include <chrono>
#include <fstream>

#include "engine/grid_labels.h"
#include "engine/tests/view_picture.h"
#include "engine/waypoint_markers.h"
#include "engine/waypoint_path.h"
#include "foundation/tests/kept_values.h"
#include "imaging/coordinate_readout.h"
#include "imaging/geo_marker_sprite.h"
#include "imaging/hints_panel.h"
#include "imaging/map_icons.h"
#include "imaging/place_services.h"
#include "imaging/text_style.h"
#include "imaging/tool_bar.h"
#include "imaging/tooltip_sprite.h"

using namespace std::chrono_literals;

namespace {

// Fixture for the control tests: SetUp finds one city in the database, answers label requests for
// that city only, opens the view, waits for the tool bar's pictures and renders a still frame, so
// every test starts with a drawn bar and a known city on hand.
class view_controls_test : public view_picture_test {
  protected:
    void SetUp() override {
        view_picture_test::SetUp();
        {
            db::statement s(db::get_connection());
            // Asks for a city within 30 degrees of the point where latitude and longitude are both
            // zero; limit 1 takes the first row found, and the assert stops the setup if no row
            // matches.
            s.prepare(
                "select ccode, latitude, longitude from cities where longitude between -30 and 30 and "
                "latitude between -30 and 30 limit 1");
            // The tie lists the fields in the order the select names its columns (code, latitude,
            // longitude), so each value lands in its own field.
            ASSERT_TRUE(s.fetch(std::tie(city_, city_lat_, city_lon_)));
        }
        // Stands in for the weather layer, which names the cities.
        places().city_label = [this](const std::string& city, const std::string&, std::string& text,
                                     double& latitude, double& longitude) {
            // Only the fixture's city gets a label from this hook; any other code returns false,
            // and the unnamed second argument is not read.
            if (city != city_) return false;
            text = "Test City";
            latitude = city_lat_;
            longitude = city_lon_;
            return true;
        };
        open_view({width, height});
        // The tests press and hover the middle of button (0, 1), which needs its frames and a
        // non-zero width, so setup waits for both.
        ASSERT_TRUE(wait_for([&] {
            image_sprite* b = own_->tools().button(0, 1);
            return b->frames() && b->size().x > 0;
        })) << "the tool bar's pictures arrive from the server";
        render_still();
    }
    void TearDown() override {
        // The base teardown runs first, so the check below sees the state left once the view is
        // gone.
        view_picture_test::TearDown();
        EXPECT_TRUE(default_controls_current()) << "the view takes its controls with it";
    }

    // Pixels of a sprite's box in the window, row by row.
    std::vector<media::rgb_color> box_pixels(point origin, point size) const {
        // Rows are the outer loop, so two boxes of the same size compare pixel for pixel in the
        // same order; a zero size gives an empty vector.
        std::vector<media::rgb_color> pixels;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                pixels.push_back(shown({origin.x + x, origin.y + y}));
        return pixels;
    }

    std::string city_;
    // Zero until SetUp fills them from the same row as city_.
    double city_lat_ = 0, city_lon_ = 0;
};

TEST_F(view_controls_test, the_tool_bar_shows_in_the_window_and_a_click_switches_the_tool) {
    image_sprite* zoom_in = own_->tools().button(0, 1);
    const point at = middle(*zoom_in);
    // The tests read frames 0 and 1 as a button off and 2 and up as on.
    ASSERT_LT(zoom_in->current_frame(), 2) << "zoom in starts off";
    auto button_box = [&] { return box_pixels(zoom_in->position(), zoom_in->size()); };
    own_->hide_tool_bar();
    // Lets the hidden bar leave the window before the bare snapshot is taken.
    loop_->advance(100ms);
    const std::vector<media::rgb_color> bare = button_box();
    own_->tools().set_visible(true);
    EXPECT_TRUE(wait_for([&] { return button_box() != bare; })) << "the bar shows over the globe";
    // Taken after the bar showed, so the final wait looks for the button drawn in its on state
    // rather than for the bar appearing.
    const std::vector<media::rgb_color> off_box = button_box();

    // mouse_down returns false when the view does not keep the press for itself.
    EXPECT_FALSE(view_->mouse_down(at)) << "the press belongs to the button";
    view_->mouse_up(at);
    EXPECT_GE(zoom_in->current_frame(), 2) << "zoom in is on";
    // Turning zoom in on turns button (0, 3) off, which the message names rotate.
    EXPECT_LT(own_->tools().button(0, 3)->current_frame(), 2) << "rotate went off";
    EXPECT_TRUE(wait_for([&] { return button_box() != off_box; })) << "the window shows the button on";
}

TEST_F(view_controls_test, hovering_a_button_shows_its_tooltip_and_the_globe_shows_the_readout) {
    const point at = middle(*own_->tools().button(1, 1));
    view_->set_cursor(at);
    ASSERT_TRUE(wait_for([&] { return own_->tooltip().shown(); }));
    // Gives the tip time to be drawn before its pixels are read.
    loop_->advance(100ms);
    tooltip_sprite& tip = own_->tooltip();
    // Position plus offset is the top-left corner of the tip's drawn box, the same corner
    // box_pixels reads from.
    const point tip_origin = tip.position() + tip.offset();
    const std::vector<media::rgb_color> with_tip = box_pixels(tip_origin, tip.size());
    EXPECT_FALSE(own_->readout().visible()) << "the cursor is not on the globe";

    show_coords = true;
    view_->set_cursor(centre());
    // Both conditions must hold together: on the globe the read-out shows and the tip is gone.
    ASSERT_TRUE(wait_for([&] { return own_->readout().visible() && !own_->tooltip().shown(); }));
    loop_->advance(100ms);
    EXPECT_NE(box_pixels(tip_origin, tip.size()), with_tip) << "the tip left the window";
    coordinate_readout& readout = own_->readout();
    double longitude = 0, latitude = 0;
    // Longitude comes back before latitude; the read-out must match the centre's projection to
    // 1e-6 degrees.
    ASSERT_TRUE(screen_to_latlon(centre().x, centre().y, longitude, latitude));
    EXPECT_NEAR(readout.longitude(), longitude, 1e-6);
    EXPECT_NEAR(readout.latitude(), latitude, 1e-6);
    const point readout_origin = readout.position() + readout.offset();
    const std::vector<media::rgb_color> with_readout = box_pixels(readout_origin, readout.size());

    show_coords = false;
    ASSERT_TRUE(wait_for([&] { return !own_->readout().visible(); }));
    loop_->advance(100ms);
    // The read-out's box differs from its earlier pixels once it is hidden, which shows it really
    // was drawn in the window.
    EXPECT_NE(box_pixels(readout_origin, readout.size()), with_readout) << "the read-out was in the window";
}

TEST_F(view_controls_test, the_readout_stands_beside_a_tool_bar_dropped_into_its_corner) {
    kept_values kept{show_coords, tool_window_pos, tool_window_state};
    const auto meet = [](const rect& a, const rect& b) {
        // Strict comparisons treat boxes that only share an edge as apart: with a.right 10 and
        // b.left 10, b.left < a.right is false, so they do not meet.
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // The user drags the bar into the top-right corner, where the read-out stands, and zooms in until the
    // globe lies behind both.
    image_sprite* title = own_->tools().title();
    ASSERT_TRUE(wait_for([&] { return title->frames() && title->size().x > 0; }));
    const point grip = middle(*title);
    view_->mouse_down(grip);
    // Only x changes, so the bar slides along its row to the right edge.
    view_->mouse_drag({width - 2, grip.y});
    view_->mouse_up({width - 2, grip.y});
    camera_altitude = minimum_altitude;
    render_still();
    show_coords = true;
    view_->set_cursor(centre());
    ASSERT_TRUE(wait_for([&] { return own_->readout().visible(); }));
    // The keep-clear area is taken as the bar's box.
    const rect bar = default_sprite_world->keep_clear_area();
    const rect beside = own_->readout().bounds();
    ASSERT_TRUE(bar.right > width - 20 && bar.top < 20) << "the bar lies in the top-right corner";
    // The box the read-out would fill in its corner, 2 pixels in from the top and right edges: a
    // 100 by 20 read-out in the 640-wide view gives rect(538, 2, 638, 22), the same place the last
    // wait expects it back in.
    ASSERT_TRUE(meet(bar, rect(width - beside.size().x - 2, 2, width - 2, 2 + beside.size().y)))
        << "over the read-out's corner";
    EXPECT_FALSE(meet(beside, bar)) << "the read-out lies clear of the bar";
    EXPECT_TRUE(beside.left >= 0 && beside.top >= 0 && beside.right <= width && beside.bottom <= height);

    // The buttons beside it keep their tips and presses.
    image_sprite* zoom_in = own_->tools().button(0, 1);
    const point at = middle(*zoom_in);
    double longitude = 0, latitude = 0;
    // With the globe behind the button, a press that fell through would land on the globe, so the
    // assert below shows the button keeps it.
    ASSERT_TRUE(screen_to_latlon(at.x, at.y, longitude, latitude)) << "the globe lies behind the button";
    view_->set_cursor(at);
    EXPECT_TRUE(wait_for([&] { return own_->tooltip().shown(); })) << "the button shows its tip";
    EXPECT_FALSE(view_->mouse_down(at)) << "the press belongs to the button";
    view_->mouse_up(at);
    EXPECT_GE(zoom_in->current_frame(), 2) << "zoom in is on";

    // The bar dragged down out of the corner: the read-out goes back into it.
    const point moved = middle(*title);
    view_->mouse_down(moved);
    // Dragging 200 pixels down takes the bar out of the top-right corner the read-out wants.
    view_->mouse_drag({moved.x, moved.y + 200});
    view_->mouse_up({moved.x, moved.y + 200});
    // Moves the pointer off the exact centre it rested on.
    view_->set_cursor(centre() + point(3, 3));
    EXPECT_TRUE(wait_for([&] {
        return own_->readout().visible() &&
               own_->readout().position() == point(width - own_->readout().size().x - 2, 2);
    })) << "back in the corner";
}

// A place's icon on the globe (a weather city, a quake, a volcano) answers a press, as the layers' icons open
// their pop-ups; with Shift held the press drops a way point where the icon stands, as on the globe beside
// it, while a way point's own pin keeps its press (it stops the line that follows the pointer).
TEST_F(view_controls_test, with_shift_a_place_icon_takes_a_way_point_and_a_way_points_pin_keeps_its_press) {
    // Counts the presses the icon itself receives, through a reference to the test's local
    // counter.
    struct counting_listener : sprite_listener {
        explicit counting_listener(int& presses) : presses_(presses) {}
        void on_mouse_down(point) override { ++presses_; }
        int& presses_;
    };
    int presses = 0;
    const std::string place = add_map_icon({city_lon_, city_lat_}, 1.0);
    auto* icon = new icon_sprite(&view_->world(), icon_kind::weather_city, 1000);
    auto picture = std::make_unique<offscreen_image>();
    // A plain 16 by 16 picture gives the icon a size, so middle() and hit_test find it.
    picture->create_blank({16, 16}, 16, {0xFFFF, 0, 0xFFFF});
    icon->set_image(std::move(picture));
    icon->set_listener(new counting_listener(presses));
    add_map_icon_entry(place, icon);
    ASSERT_TRUE(wait_for([&] { return find_map_icon(place)->shown && icon->visible(); }));
    const point at = middle(*icon);
    // The icon must be the topmost sprite at its middle, or the presses below would go to
    // something else.
    ASSERT_EQ(view_->world().hit_test(at), icon);

    EXPECT_FALSE(view_->mouse_down(at));
    view_->mouse_up(at);
    EXPECT_EQ(presses, 1) << "without Shift the press is the icon's";
    EXPECT_TRUE(view_->waypoints().points().empty());

    // keys_ answers the view's key-state queries, so Shift counts as held for the presses that
    // follow.
    keys_.insert(virtual_key_shift);
    EXPECT_FALSE(view_->mouse_down(at));
    view_->mouse_up(at);
    EXPECT_EQ(presses, 1) << "the icon hears nothing of a Shift press";
    ASSERT_EQ(view_->waypoints().points().size(), 1u);
    EXPECT_TRUE(view_->waypoints().active());
    // The pair holds longitude first; a tolerance of one degree allows for pressing the icon's
    // middle rather than the exact city point.
    EXPECT_NEAR(view_->waypoints().clicks()[0].first, city_lon_, 1.0);
    EXPECT_NEAR(view_->waypoints().clicks()[0].second, city_lat_, 1.0);

    const std::string pin_icon = view_->waypoints().points()[0]->name();
    sprite* pin = nullptr;
    ASSERT_TRUE(wait_for([&] {
        map_icon* i = find_map_icon(pin_icon);
        if (!i) return false;
        // Keeps the last way-point marker that already has a width, and waits until it is also the
        // topmost sprite at its middle.
        for (const auto& entry : i->entries)
            if (dynamic_cast<waypoint_icon_marker*>(entry.get()) && entry->size().x > 0) pin = entry.get();
        return pin && view_->world().hit_test(middle(*pin)) == pin;
    })) << "the way point's pin shows and lies on top";
    EXPECT_FALSE(view_->mouse_down(middle(*pin)));
    view_->mouse_up(middle(*pin));
    // Lets any work the press posted finish before the line's state is read.
    loop_->run_until_idle();
    EXPECT_FALSE(view_->waypoints().active()) << "the pin's press stops the line";
    EXPECT_EQ(view_->waypoints().points().size(), 1u) << "and drops no second point";
    // Undoes Shift, the way point and the icon, so they do not carry over to later tests.
    keys_.clear();
    view_->waypoints().clear();
    remove_map_icon(place);
}

TEST_F(view_controls_test, a_click_takes_the_tip_away_until_the_pointer_moves_to_another_sprite) {
    image_sprite* quakes = own_->tools().button(1, 1);
    const point at = middle(*quakes);
    view_->set_cursor(at);
    ASSERT_TRUE(wait_for([&] { return own_->tooltip().shown(); }));
    // The button's tooltip names its current action, so a change in this text shows the click took
    // effect.
    const std::string before = quakes->tooltip();

    EXPECT_FALSE(view_->mouse_down(at));
    view_->mouse_up(at);
    ASSERT_NE(quakes->tooltip(), before) << "the button now names the other action";
    EXPECT_FALSE(own_->tooltip().shown()) << "the tip that named the old action went with the click";
    // Two seconds with the pointer resting still bring no tip back.
    loop_->advance(std::chrono::seconds(2));
    EXPECT_FALSE(own_->tooltip().shown()) << "and does not come back while the pointer rests";

    view_->set_cursor(middle(*own_->tools().button(1, 2)));
    EXPECT_TRUE(wait_for([&] { return own_->tooltip().shown(); })) << "another button still shows its tip";
    // A second click puts the button back on its first action.
    view_->mouse_down(at);
    view_->mouse_up(at);

    // A quick click: the pointer comes from the globe and presses before the hover tick has seen it rest.
    view_->set_cursor(point(width / 2, height / 2));
    loop_->advance(std::chrono::seconds(1));
    ASSERT_FALSE(own_->tooltip().shown());
    // No time passes between the move and the press, so no hover tick sees the pointer rest on the
    // button.
    view_->set_cursor(at);
    view_->mouse_down(at);
    view_->mouse_up(at);
    loop_->advance(std::chrono::seconds(3));
    EXPECT_FALSE(own_->tooltip().shown()) << "no tip comes up after a click made before it showed";
    // Clicks the button back to its first action.
    view_->mouse_down(at);
    view_->mouse_up(at);
}

TEST_F(view_controls_test, a_click_on_a_button_under_the_tip_of_another_acts_on_the_button) {
    // A top-row button has no room for its tip above it: the tip lies over the row below. The pointer rests
    // on the top-row button (as it does under an open menu), then moves down and presses before the next
    // hover tick.
    image_sprite* top = own_->tools().button(0, 2);
    image_sprite* below = own_->tools().button(1, 2);
    view_->set_cursor(middle(*top));
    ASSERT_TRUE(wait_for([&] { return own_->tooltip().shown(); }));
    // Both boxes are read while the tip shows over the lower row.
    const rect tip_box = own_->tooltip().bounds(), button_box = below->bounds();
    // Half-open test: the right and bottom edges lie outside the box.
    const auto inside = [](const rect& r, point p) {
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    };
    // Two pixels above the tip's bottom edge, at the lower button's middle column, a point inside
    // both boxes.
    const point at(middle(*below).x, tip_box.bottom - 2);
    ASSERT_TRUE(inside(tip_box, at) && inside(button_box, at)) << "the tip covers the lower button";
    const std::string before = below->tooltip();

    view_->set_cursor(at);
    EXPECT_FALSE(view_->mouse_down(at));
    view_->mouse_up(at);
    EXPECT_NE(below->tooltip(), before) << "the button under the tip took the click";
    EXPECT_FALSE(own_->tooltip().shown()) << "the tip went with the click";
    // Clicking again must bring the old text back, which confirms the first click toggled this
    // button.
    view_->mouse_down(at);
    view_->mouse_up(at);
    EXPECT_EQ(below->tooltip(), before);
}

TEST_F(view_controls_test, a_capture_leaves_out_the_tip_and_the_lit_button_the_pointer_raised) {
    const image_sprite* button = own_->tools().button(1, 1);
    ASSERT_TRUE(wait_for([&] { return button->size().x > 0; })) << "the button's picture arrives";
    // The button's opaque middle: the globe turns behind its transparent corners.
    const point inner_at = button->position() + point(5, 5), inner_size = button->size() - point(10, 10);
    // The unlit button is read after the window has settled.
    loop_->advance(100ms);
    const std::vector<media::rgb_color> plain = box_pixels(inner_at, inner_size);
    view_->set_cursor(middle(*button));
    ASSERT_TRUE(wait_for([&] { return own_->tooltip().shown(); }));
    ASSERT_NE(box_pixels(inner_at, inner_size), plain) << "the button is lit under the pointer";
    loop_->advance(100ms);
    const tooltip_sprite& tip = own_->tooltip();
    const point tip_origin = tip.position() + tip.offset();
    const std::vector<media::rgb_color> with_tip = box_pixels(tip_origin, tip.size());

    const std::string path = dir_ + "/capture_without_tip.png";
    // The callback's result is ignored; the test waits on capture_pending and then reads the file
    // back.
    view_->request_capture(path, [](bool, int) {});
    ASSERT_TRUE(wait_for([&] { return !view_->capture_pending(); }));
    std::ifstream in(path, std::ios::binary);
    offscreen_image saved;
    // Loads the file as a 24-bit PNG so its pixels compare with the window's.
    ASSERT_TRUE(saved.load_stream(in, "png", 24));
    // Reads the saved picture at the same coordinates box_pixels uses on the window.
    const auto saved_box = [&](point at, point size) {
        std::vector<media::rgb_color> pixels;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                pixels.push_back(saved.pixmap()->get_pixel(at.x + x, at.y + y));
        return pixels;
    };
    EXPECT_NE(saved_box(tip_origin, tip.size()), with_tip) << "the tip is not in the picture";
    // The tip stays hidden after the capture as well.
    EXPECT_FALSE(own_->tooltip().shown());
    EXPECT_EQ(saved_box(inner_at, inner_size), plain)
        << "the button is in the picture as without the pointer";
}

TEST_F(view_controls_test, a_second_hints_request_replaces_the_open_panel) {
    own_->show_hints();
    hints_panel* first = own_->hints();
    ASSERT_NE(first, nullptr) << "the sample texts hold hints";
    // The weak pointer expires when the first panel is destroyed.
    const std::weak_ptr<bool> first_alive = first->alive();
    // An equal sprite count after the second request means the first panel's sprites were removed
    // along with it.
    const std::size_t sprites = view_->world().sprites().size();
    own_->show_hints();
    EXPECT_TRUE(first_alive.expired());
    ASSERT_NE(own_->hints(), nullptr);
    EXPECT_EQ(view_->world().sprites().size(), sprites) << "one panel's sprites, not two";
}

TEST_F(view_controls_test, a_chosen_city_shows_its_marker_at_the_city_until_the_markers_are_reset) {
    view_->go_to_city(city_);
    geo_marker_sprite& marker = own_->selected_marker();
    ASSERT_EQ(marker.place(), city_);
    render_still();
    ASSERT_TRUE(marker.visible());
    int x = 0, y = 0;
    double depth = 0;
    // Takes longitude, latitude and 1.0 and writes the screen point and a depth; the marker must
    // stand exactly at that point.
    ASSERT_TRUE(globe_latlon_to_screen(city_lon_, city_lat_, 1.0, x, y, depth));
    EXPECT_EQ(marker.position(), point(x, y));
    const point origin = marker.position() + marker.offset();
    const std::vector<media::rgb_color> with_marker = box_pixels(origin, marker.size());

    const point on_label = middle(marker);
    // A hit on the label's middle must count as a marker.
    EXPECT_TRUE(own_->is_marker(view_->world().hit_test(on_label)))
        << "a press on the label reaches the globe";

    own_->reset_markers();
    EXPECT_FALSE(marker.visible());
    render_still();
    // Once the markers are reset, the label's old box no longer shows its pixels.
    EXPECT_NE(box_pixels(origin, marker.size()), with_marker) << "the label was in the window";
}

TEST_F(view_controls_test, a_1024_by_768_picture_shows_every_control_over_the_globe) {
    // The view is resized before any picture is taken, so both frames below have the same size.
    view_->set_view_size({1024, 768});
    own_->hide_tool_bar();
    media::pixel_buffer globe_only;
    // The globe without the bar, used as the baseline every control must change.
    copy_settled_window(globe_only);

    own_->tools().set_visible(true);
    // Grid lines every 30 degrees give labels whose count the later check relies on.
    grid_lon_delta = 30;
    grid_lat_delta = 30;
    build_grid_labels();
    // The view's own hints panel: asking again replaces the one the first sizing opened, never stacks a
    // second over it.
    const std::weak_ptr<bool> first_hints = own_->hints() ? own_->hints()->alive() : std::weak_ptr<bool>();
    own_->show_hints();
    hints_panel* panel = own_->hints();
    ASSERT_NE(panel, nullptr) << "the sample texts hold hints";
    EXPECT_TRUE(first_hints.expired());
    const std::string icon = add_map_icon({city_lon_, city_lat_}, 1.0);
    // The way-point marker gives the map icon a picture to draw.
    add_map_icon_entry(icon, new waypoint_icon_marker(&view_->world()));
    sprite* label = set_map_icon_text(icon, "Test City", {0, 0});
    ASSERT_NE(label, nullptr);
    const point button = middle(*own_->tools().button(1, 1));
    view_->set_cursor(button);
    // Waits until the tip shows and the icon's first entry has a size, so both are in the final
    // frame.
    ASSERT_TRUE(wait_for([&] {
        map_icon* i = find_map_icon(icon);
        return own_->tooltip().shown() && i && i->shown && i->entries[0]->size().x > 0;
    }));
    render_still();

    // A reference to the window buffer, so it shows the frame current when the parts are checked.
    const media::pixel_buffer& shown_now = view_->window();
    save_window("view_controls_1024x768.png");

    struct part {
        const char* what;
        const sprite* s;
    };
    // Five fixed parts; grid labels are added below only when shown.
    std::vector<part> parts = {{"tool bar", &own_->tools()},
                               {"tooltip", &own_->tooltip()},
                               {"panel", panel->sprites().front()},
                               {"map icon", find_map_icon(icon)->entries[0].get()},
                               {"map icon label", label}};
    for (const std::string& name : grid_label_names()) {
        map_icon* g = find_map_icon(name);
        ASSERT_NE(g, nullptr);
        if (g->shown) parts.push_back({"grid label", g->entries[0].get()});
    }
    // More than six parts means at least two grid labels face the viewer.
    ASSERT_GT(parts.size(), 6u) << "some grid labels face the viewer";
    for (const part& p : parts) {
        ASSERT_GT(p.s->size().x, 0) << p.what;
        // Each part must change at least one pixel inside its box compared with the globe-only
        // frame.
        EXPECT_GT(changed_in(globe_only, shown_now, origin(*p.s), p.s->size()), 0) << p.what;
    }
    // Removes the grid labels and the icon so later tests start without them.
    clear_grid_labels();
    remove_map_icon(icon);
}

}  // namespace
