// Scripted input against a headless view over the real globe: drags turn and tilt it, release leaves the
// inertia of the last steps, zoom steps stop at the altitude limits, fly-to moves in the right number of
// steps, Shift-clicks drop way points, and the window is handed only what changed.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/tests/view_fixture.h"
#include "engine/waypoint_path.h"
#include "imaging/offscreen_image.h"

namespace {

using namespace std::chrono_literals;

constexpr double pi = 3.141592653589793;

// Gives the distance between two angles in radians on the circle, from 0 to pi, so a rotation that
// wrapped past 2*pi still compares as equal. For example, with a = 0.1 and b = 2*pi - 0.1, fmod
// gives about -6.083; that is below -pi, so 2*pi is added and the result is 0.2.
double angle_gap(double a, double b) {
    // fmod keeps the sign of a - b and lands in (-2*pi, 2*pi), so both corrections below are
    // needed to fold it into [-pi, pi].
    double d = std::fmod(a - b, 2 * pi);
    if (d > pi) d -= 2 * pi;
    if (d < -pi) d += 2 * pi;
    return std::abs(d);
}

TEST_F(globe_view_test, a_drag_turns_the_globe_by_the_dragged_share_of_the_view) {
    struct drag_case {
        int dx;
        double altitude;
    };
    // The first two cases drag the same distance in opposite directions at one altitude. The third
    // drags further at a lower altitude, so the altitude factor k is checked as well as the sign.
    for (const drag_case c : {drag_case{100, 700}, drag_case{-60, 700}, drag_case{150, 300}}) {
        SCOPED_TRACE(c.dx);
        camera_rotation = 0;
        camera_altitude = c.altitude;
        // The view is rendered before the press so the globe lies under the centre; mouse_down
        // returning true means a rotating drag has started.
        view_->render(render_type::full);
        const point from = centre(), to{from.x + c.dx, from.y};
        ASSERT_TRUE(view_->mouse_down(from));
        EXPECT_TRUE(view_->dragging());
        // The halfway step means the turn has to build up over two drag events, not come from one
        // jump.
        view_->mouse_drag({from.x + c.dx / 2, from.y});
        view_->mouse_drag(to);
        // The front of the globe follows the cursor: the rotation grows by the dragged share of the view,
        // scaled by the altitude, so the longitude under the centre drops.
        const double k = c.altitude * 6 / static_cast<double>(altitude_range);
        // The turn in radians is pi times the dragged fraction of the width, times k. For dx = 100
        // at altitude 700 it is 100 * (4200 / altitude_range) / width * pi.
        const double turn = c.dx * k / width * pi;
        EXPECT_NEAR(angle_gap(camera_rotation, turn), 0, 1e-9);
        view_->mouse_up(to);
        view_->render(render_type::full);
        double lon = 0, lat = 0;
        // After the render, the centre pixel must still project onto the globe. Its longitude in
        // degrees, converted to radians, must sit within 0.01 of minus the turn.
        ASSERT_TRUE(screen_to_latlon(centre().x, centre().y, lon, lat));
        EXPECT_NEAR(angle_gap(lon * pi / 180, -turn), 0, 0.01) << "the longitude under the view centre";
    }
}

TEST_F(globe_view_test, a_drag_within_one_pixel_neither_turns_nor_sets_inertia) {
    // The rotation starts at 1 rather than 0, so a drag that reset the rotation to zero would also
    // fail.
    camera_rotation = 1;
    const point p = centre();
    ASSERT_TRUE(view_->mouse_down(p));
    // The three moves go one pixel right, then diagonally, then up; none is more than one pixel
    // from the press in either axis.
    for (const point q : {point{p.x + 1, p.y}, point{p.x + 1, p.y + 1}, point{p.x, p.y - 1}})
        view_->mouse_drag(q);
    view_->mouse_up({p.x + 1, p.y});
    // Exact equality: not even a rounding-sized turn or tilt may come from these moves.
    EXPECT_EQ(camera_rotation, 1);
    EXPECT_EQ(camera_tilt, 0);
    EXPECT_FALSE(auto_rotating);
    EXPECT_EQ(auto_rotation_speed, 0);
}

TEST_F(globe_view_test, release_leaves_the_mean_of_the_last_four_steps_clamped_and_none_after_a_tilt) {
    // Uses the same altitude factor as the first drag test, here at the default altitude.
    const double k = default_altitude * 6 / static_cast<double>(altitude_range);
    struct inertia_case {
        int step_px;
        int steps;
        double expected;
    };
    // With equal steps the mean of the last four equals any one step. So the slow case expects the
    // single-step speed, and 40 px steps exceed the limit in either direction.
    const inertia_case cases[] = {
        {4, 6, k * 4 / width},                                // slow: the mean itself
        {40, 6, static_cast<double>(auto_rotation_limit)},    // fast: clamped to pi/20 per tick
        {-40, 6, -static_cast<double>(auto_rotation_limit)},  // fast the other way
    };
    for (const inertia_case& c : cases) {
        SCOPED_TRACE(c.step_px);
        camera_rotation = 0;
        // Starting three steps left of centre means six steps end three steps right of it. With 40
        // px steps the drag runs from centre - 120 to centre + 120.
        point p{centre().x - 3 * c.step_px, centre().y};
        ASSERT_TRUE(view_->mouse_down(p));
        for (int i = 0; i < c.steps; ++i) {
            p.x += c.step_px;
            view_->mouse_drag(p);
        }
        view_->mouse_up(p);
        EXPECT_TRUE(auto_rotating);
        EXPECT_NEAR(auto_rotation_speed, c.expected, 1e-9);
        // The animation timer turns the globe by the speed on each tick.
        const double before = camera_rotation;
        // 50 ms is one tick of the animation timer while the application is active, as the
        // inactive-timer test below shows.
        loop_->advance(50ms);
        EXPECT_NEAR(angle_gap(camera_rotation, before + c.expected), 0, 1e-9);
        // The speed is reset so the next case starts from a still globe.
        set_auto_rotation_speed(0);
    }

    // A drag that tilts leaves the globe still.
    point p = centre();
    // Each step moves 30 px down and only 10 px across, so the drag is taken as a tilt, not a
    // turn.
    ASSERT_TRUE(view_->mouse_down(p));
    for (int i = 0; i < 5; ++i) {
        p.x += 10;
        p.y += 30;
        view_->mouse_drag(p);
    }
    EXPECT_TRUE(view_->tilting());
    EXPECT_NE(camera_tilt, 0);
    view_->mouse_up(p);
    EXPECT_FALSE(auto_rotating);
    EXPECT_FALSE(view_->tilting());
}

TEST_F(globe_view_test, zoom_stops_at_both_limits_and_the_cursor_says_so) {
    struct limit_case {
        view_tool tool;
        double limit;
    };
    for (const limit_case c : {limit_case{view_tool::zoom_in, minimum_altitude},
                               limit_case{view_tool::zoom_out, maximum_altitude}}) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        // Each case starts from altitude 20, and the loop then steps towards one limit.
        camera_altitude = 20;
        camera_tilt = camera_rotation = 0;
        view_->set_tool_mode(c.tool);
        ASSERT_TRUE(view_->mouse_down(centre()));
        double last = camera_altitude;
        int steps = 0;
        // The 5000-step bound stops a zoom that never reaches the limit from looping forever. The
        // assertion inside stops it sooner if a step on the globe fails to move the camera.
        for (; steps < 5000 && camera_altitude != c.limit; ++steps) {
            view_->mouse_drag(centre());
            ASSERT_NE(camera_altitude, last) << "every step on the globe moves";
            last = camera_altitude;
        }
        ASSERT_EQ(camera_altitude, c.limit) << "reached within " << steps << " steps";
        view_->mouse_drag(centre());
        EXPECT_EQ(camera_altitude, c.limit) << "a step at the limit changes nothing";
        EXPECT_EQ(current_cursor_kind, cursor_kind::zoom_limit);
        view_->mouse_up(centre());
        // The release schedules a full render for 50 ticks after the fixture's current tick count
        // ticks_.
        EXPECT_EQ(view_->pending_full_redraw_tick(), ticks_ + 50) << "a full render follows 50 ticks later";
        // Hovering at the limit shows the same cursor.
        view_->set_cursor(centre());
        // set_cursor records the position and the hover timer then chooses the cursor kind. At the
        // limit it must still report zoom_limit even though no drag is running.
        view_->on_hover_timer();
        EXPECT_EQ(current_cursor_kind, cursor_kind::zoom_limit);
    }
    view_->set_tool_mode(view_tool::rotate);
}

TEST_F(globe_view_test, a_zoom_step_off_the_globe_changes_nothing) {
    camera_altitude = 700;
    view_->render(render_type::full);
    double lon = 0, lat = 0;
    const point corner{2, 2};
    // At altitude 700 the point (2, 2) projects off the globe. The test depends on this, so it is
    // asserted rather than expected.
    ASSERT_FALSE(screen_to_latlon(corner.x, corner.y, lon, lat)) << "the corner lies off the globe";
    view_->set_tool_mode(view_tool::zoom_in);
    view_->mouse_down(corner);
    for (int i = 0; i < 5; ++i)
        view_->mouse_drag(corner);
    view_->mouse_up(corner);
    EXPECT_EQ(camera_altitude, 700);
    EXPECT_EQ(camera_rotation, 0);
    EXPECT_EQ(camera_tilt, 0);
    // An all-ones tick value is what pending_full_redraw_tick reports when no full render is
    // scheduled.
    EXPECT_EQ(view_->pending_full_redraw_tick(), ~std::uint64_t{0}) << "nothing moved, nothing to settle";
    view_->set_tool_mode(view_tool::rotate);
}

TEST_F(globe_view_test, fly_to_moves_in_as_many_quick_steps_as_the_turn_needs) {
    struct fly_case {
        const char* what;
        double lat, lon, altitude;
        std::size_t steps;
    };
    // The step counts come from the angle to the target. The current view and a 0.15 rad move need
    // no quick frames, 0.7 rad needs three, and the far side ten.
    const fly_case cases[] = {
        {"the current view", 0, 0, 700, 0},
        {"0.15 rad away: one jump", 0, -0.15 * 180 / pi, 700, 0},
        {"0.7 rad away: three steps", 0, -0.7 * 180 / pi, 700, 3},
        {"the far side: ten steps", 10, 180, 700, 10},
    };
    for (const fly_case& c : cases) {
        SCOPED_TRACE(c.what);
        camera_rotation = camera_tilt = 0;
        camera_altitude = 700;
        // The speed is set to 0.01 before each flight. A flight that moves replaces it with the
        // 0.02 passed to fly_to, and the no-op case must leave it.
        set_auto_rotation_speed(0.01);
        view_->render(render_type::full);
        view_->clear_presented();
        view_->fly_to(c.lat, c.lon, c.altitude, 0.02);
        EXPECT_EQ(view_->presented().size(), c.steps) << "one quick frame per step";
        if (std::string(c.what) == "the current view") {
            EXPECT_EQ(auto_rotation_speed, 0.01) << "nothing at all happens";
            continue;
        }
        // The camera ends with rotation at minus the target longitude and tilt at minus the target
        // latitude, both in radians.
        EXPECT_NEAR(angle_gap(camera_rotation, -c.lon * pi / 180), 0, 1e-9);
        EXPECT_NEAR(camera_tilt, -c.lat * pi / 180, 1e-9);
        EXPECT_EQ(auto_rotation_speed, 0.02);
    }
}

TEST_F(globe_view_test, fly_to_keeps_the_camera_in_range_and_refuses_positions_that_are_not_numbers) {
    // A latitude of 120 must leave the tilt within tilt_limit, and an altitude of 5000 must clamp
    // to the maximum. A negative altitude below clamps to the minimum.
    view_->fly_to(120, 10, 5000, 0);
    EXPECT_LE(std::abs(camera_tilt), tilt_limit);
    EXPECT_EQ(camera_altitude, maximum_altitude);
    view_->fly_to(0, 0, -3, 0);
    EXPECT_EQ(camera_altitude, minimum_altitude);
    const double rotation = camera_rotation, tilt = camera_tilt;
    // A NaN latitude or an infinite longitude must leave rotation and tilt exactly as they were.
    view_->fly_to(std::nan(""), 0, 700, 0);
    view_->fly_to(0, INFINITY, 700, 0);
    EXPECT_EQ(camera_rotation, rotation);
    EXPECT_EQ(camera_tilt, tilt);
    // A NaN altitude must not reach the camera; the altitude stays finite.
    view_->fly_to(0, 0, std::nan(""), 0);
    EXPECT_TRUE(std::isfinite(camera_altitude));
}

TEST_F(globe_view_test, shift_click_adds_a_way_point_and_never_drags) {
    view_->render(render_type::full);
    // keys_ is the fixture's set of keys reported as held, so inserting Shift makes the press a
    // way-point click.
    keys_.insert(virtual_key_shift);
    const double rotation = camera_rotation;
    // With Shift held, mouse_down returns false, so no drag starts and the later move cannot turn
    // the globe.
    EXPECT_FALSE(view_->mouse_down(centre()));
    EXPECT_FALSE(view_->dragging());
    view_->mouse_drag({centre().x + 80, centre().y + 40});
    view_->mouse_up({centre().x + 80, centre().y + 40});
    EXPECT_EQ(camera_rotation, rotation);
    ASSERT_EQ(view_->waypoints().points().size(), 1u);
    EXPECT_TRUE(view_->waypoints().active());
    // The way point is the point under the press at the centre, near longitude 0 and latitude 0,
    // not the release point 80 px away.
    EXPECT_NEAR(view_->waypoints().clicks()[0].first, 0, 0.1);
    EXPECT_NEAR(view_->waypoints().clicks()[0].second, 0, 0.1);

    // The second click closes the segment with its distance.
    const point second{centre().x + 100, centre().y};
    // The second click is 100 px right of the centre on the same row, so the segment between the
    // two clicks lies along one screen row.
    EXPECT_FALSE(view_->mouse_down(second));
    view_->mouse_up(second);
    EXPECT_EQ(view_->waypoints().points().size(), 2u);
    EXPECT_EQ(view_->waypoints().segments().size(), 1u);
    EXPECT_FALSE(view_->waypoints().active());
    EXPECT_EQ(camera_rotation, rotation);
    keys_.clear();

    // The path is drawn in red into the background.
    view_->render(render_type::compose);
    // A compose render draws the way-point path into the world's background image, which is then
    // read directly.
    const offscreen_image* background = view_->world().background();
    ASSERT_NE(background, nullptr);
    int red_background = 0;
    // The scan covers columns 5 px in from each end of the segment and rows 2 px either side of
    // the centre row.
    for (int x = centre().x + 5; x < second.x - 5; ++x)
        for (int y = centre().y - 2; y <= centre().y + 2; ++y) {
            // At 16-bit depth each pixel takes two bytes, read here high byte first.
            const std::uint8_t* px = background->pixels() + y * background->row_bytes() + 2 * x;
            red_background += ((px[0] << 8) | px[1]) == 0x7C00;
        }
    // For the 100 px segment there are 90 columns and 450 pixels scanned; more than 45 must match.
    EXPECT_GT(red_background, (second.x - centre().x - 10) / 2) << "the segment runs along the equator";
}

TEST_F(globe_view_test, the_window_is_handed_only_what_changed) {
    // The first full render is handed over whole, with the window's full width and height.
    loop_->advance(100ms);
    view_->render(render_type::full);
    loop_->advance(50ms);
    ASSERT_FALSE(view_->presented().empty());
    const media::pixel_rect whole = view_->presented().back();
    EXPECT_EQ(whole.width(), width);
    EXPECT_EQ(whole.height(), height);

    // A still globe with nothing animating hands nothing over (once the tiles it asked for are in).
    settle_tiles();
    view_->clear_presented();
    loop_->advance(500ms);
    EXPECT_TRUE(view_->presented().empty());

    // A moved sprite hands over the rectangle around its old and new places only.
    sprite marker(&view_->world());
    auto image = std::make_unique<offscreen_image>();
    // The sprite is a blank 10 by 10 image at depth 16, filled with the colour checked at the end.
    image->create_blank({10, 10}, 16, {0xFFFF, 0xFFFF, 0});
    marker.set_image(std::move(image));
    marker.set_position({100, 100});
    marker.set_visible(true);
    loop_->advance(50ms);
    view_->clear_presented();
    // A 20 px move of a 10 px wide sprite covers 30 by 10 between its old and new places, within
    // the 40 by 20 bound.
    marker.set_position({120, 100});
    loop_->advance(50ms);
    ASSERT_EQ(view_->presented().size(), 1u);
    const media::pixel_rect r = view_->presented()[0];
    EXPECT_LE(r.width(), 40);
    EXPECT_LE(r.height(), 20);
    // A pixel inside the sprite's new place must show its colour, so the handed-over rectangle
    // reached the window.
    EXPECT_EQ(view_->window().get_pixel(125, 105), (media::rgb_color{0xFFFF, 0xFFFF, 0}));
}

TEST_F(globe_view_test, the_animation_timer_runs_slower_while_the_application_is_inactive) {
    set_auto_rotation_speed(0.01);
    view_->deactivate();
    double before = camera_rotation;
    loop_->advance(1500ms);
    // Inactive, 1500 ms holds two ticks of 0.75 s. Active, 1000 ms below holds twenty ticks of
    // 0.05 s, each turning by the speed.
    EXPECT_NEAR(camera_rotation - before, 2 * 0.01, 1e-9) << "every 0.75 s";
    view_->activate();
    before = camera_rotation;
    loop_->advance(1000ms);
    EXPECT_NEAR(camera_rotation - before, 20 * 0.01, 1e-9) << "every 0.05 s";
}

TEST_F(globe_view_test, a_held_arrow_key_zooms_one_step_per_key_event_and_tick) {
    camera_altitude = 700;
    view_->render(render_type::full);
    keys_.insert(virtual_key_up);
    // Pressing the key zooms one step at once; the held key then adds a step on each timer tick.
    view_->zoom_with_keys(true);
    const double after_press = camera_altitude;
    EXPECT_LT(after_press, 700);
    loop_->advance(100ms);  // two ticks
    const double after_ticks = camera_altitude;
    EXPECT_LT(after_ticks, after_press);
    // Emptying keys_ counts as releasing the key; the next ticks take no steps.
    keys_.clear();
    loop_->advance(100ms);
    EXPECT_EQ(camera_altitude, after_ticks) << "released: no more steps";

    // Each step is the altitude table's step (700 lies in the 50-per-step row).
    const double t = (1600 - 700) / (1600 - minimum_altitude);
    // t is how far 700 lies from 1600 towards the minimum, as a fraction. The step is 50 scaled by
    // cos(t) * sin(cos(t)).
    EXPECT_NEAR(700 - after_press, 50 * std::cos(t) * std::sin(std::cos(t)), 1e-9);
    // Passing false zooms out one step at once, so the altitude rises above its last value.
    view_->zoom_with_keys(false);
    EXPECT_GT(camera_altitude, after_ticks);
}

TEST_F(globe_view_test, up_zooms_in_and_down_zooms_out_at_the_press_and_at_every_tick_while_held) {
    struct held_key {
        const char* name;
        int key;
        bool zoom_in;
    };
    for (const held_key k :
         {held_key{"Up", virtual_key_up, true}, held_key{"Down", virtual_key_down, false}}) {
        SCOPED_TRACE(k.name);
        camera_altitude = 700;
        view_->render(render_type::full);
        // Only the case's key is held, so the other arrow key cannot add steps.
        keys_ = {k.key};
        view_->zoom_with_keys(k.zoom_in);
        const double after_press = camera_altitude;
        loop_->advance(100ms);
        const double after_ticks = camera_altitude;
        keys_.clear();
        loop_->advance(100ms);
        // Zooming in lowers the camera, zooming out raises it.
        const auto the_keys_way = [&](double to, double from) { return k.zoom_in ? to < from : to > from; };
        // The lambda flips the comparison with the key: Up must lower the camera, Down must raise
        // it.
        EXPECT_TRUE(the_keys_way(after_press, 700)) << after_press;
        EXPECT_TRUE(the_keys_way(after_ticks, after_press)) << after_ticks << " after " << after_press;
        EXPECT_EQ(camera_altitude, after_ticks) << "released: no more steps";
    }
}

TEST_F(globe_view_test, the_first_sizing_opens_the_hints_once_and_keeps_panels_inside) {
    // The view is destroyed before the globals are set, so the new view reads them when it first
    // gets a size.
    view_.reset();
    show_notes = true;
    // The tool window is placed beyond the right edge and above the top; the forecast window
    // beyond both the right and bottom edges.
    tool_window_pos = {5000, -20};
    fcst_window_pos = {900, 900};
    controls_->hints = 0;
    view_ = std::make_unique<headless_view>();
    // A zero size does not count as the first sizing, so no hints open and nothing is moved.
    view_->set_view_size({0, 0});
    EXPECT_EQ(controls_->hints, 0) << "no size yet";
    view_->set_view_size({width, height});
    EXPECT_EQ(controls_->hints, 1);
    // The tool panel is pulled back to 20 px from the right edge at the top. The forecast panel
    // goes 20 px in from both the right and bottom edges.
    EXPECT_EQ(tool_window_pos, (point{width - 20, 0}));
    EXPECT_EQ(fcst_window_pos, (point{width - 20, height - 20}));
    fcst_window_pos = {900, 900};
    view_->set_view_size({width + 100, height + 50});
    view_->set_view_size({width, height});
    EXPECT_EQ(controls_->hints, 1) << "later sizes open nothing";
    EXPECT_EQ(fcst_window_pos, (point{900, 900})) << "the forecast panel is kept inside only at the first";
    EXPECT_EQ(view_->view_size(), (point{width, height}));
}

TEST_F(globe_view_test, a_capture_reports_whether_the_file_was_written) {
    loop_->advance(100ms);
    const std::string good = dir_ + "/capture.png";
    // The folder does not exist, so each of the four formats must fail with ENOENT and write no
    // file.
    const std::string missing = dir_ + "/no/such/folder/capture";
    struct capture_case {
        std::string path;
        bool written;
        int error;  // the system's reason for a failure
    };
    for (const capture_case& c :
         {capture_case{good, true, 0}, capture_case{missing + ".png", false, ENOENT},
          capture_case{missing + ".tif", false, ENOENT}, capture_case{missing + ".gif", false, ENOENT},
          capture_case{missing + ".jpg", false, ENOENT}}) {
        SCOPED_TRACE(c.path);
        int calls = 0;
        // written starts as the opposite of the expected result and error as -1, so a callback
        // that never runs fails both checks.
        bool written = !c.written;
        int error = -1;
        // The request is only stored; the capture and its callback happen on the next 50 ms tick
        // of the loop.
        view_->request_capture(c.path, [&](bool w, int e) {
            ++calls;
            written = w;
            error = e;
        });
        EXPECT_TRUE(view_->capture_pending());
        loop_->advance(50ms);
        EXPECT_FALSE(view_->capture_pending());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(std::filesystem::exists(c.path), c.written);
    }
    // The good capture must load back as a PNG with the window's size.
    std::ifstream in(good, std::ios::binary);
    offscreen_image saved;
    ASSERT_TRUE(saved.load_stream(in, "png", 24));
    EXPECT_EQ(saved.size(), (point{width, height}));
}

TEST_F(globe_view_test, go_to_city_flies_to_a_city_out_of_view_and_selects_it) {
    std::string code;
    double lat = 0, lon = 0;
    {
        db::statement s(db::get_connection());
        // The query takes the first city with a longitude between 100 and 170 degrees, which must
        // lie outside the starting view.
        s.prepare(
            "select ccode, latitude, longitude from cities where longitude between 100 and 170 limit 1");
        ASSERT_TRUE(s.fetch(std::tie(code, lat, lon)));
    }
    view_->render(render_type::full);
    ASSERT_FALSE(latlon_in_view(lon, lat));
    view_->go_to_city(code);
    EXPECT_NEAR(angle_gap(camera_rotation, -lon * pi / 180), 0, 1e-9);
    EXPECT_NEAR(camera_tilt, -lat * pi / 180, 1e-9);
    ASSERT_FALSE(controls_->selected_places.empty());
    EXPECT_EQ(controls_->selected_places.back(), code);
    // The hovered place is the code cut to its first 8 characters.
    EXPECT_EQ(view_->hovered_place(), code.substr(0, 8));

    const double rotation = camera_rotation;
    // An unknown code moves nothing and adds no selection; the selection list still holds only the
    // one city.
    view_->go_to_city("no such");
    EXPECT_EQ(camera_rotation, rotation);
    EXPECT_EQ(controls_->selected_places.size(), 1u);
}

TEST_F(globe_view_test, hover_picks_the_cursor_kind_by_tool_shift_and_place) {
    view_->render(render_type::full);
    struct hover_case {
        view_tool tool;
        bool shift;
        bool control;
        point where;
        cursor_kind kind;
    };
    const point off{2, 2};
    // Shift swaps the zoom tools and turns the rotate cursor into the way-point one. Control gives
    // rotate a zoom-in cursor and gives zoom-out a rotate one. Off the globe the cursor is the
    // arrow.
    const hover_case cases[] = {
        {view_tool::rotate, false, false, centre(), cursor_kind::rotate},
        {view_tool::rotate, true, false, centre(), cursor_kind::waypoint},
        {view_tool::zoom_in, false, false, centre(), cursor_kind::zoom_in},
        {view_tool::zoom_in, true, false, centre(), cursor_kind::zoom_out},
        {view_tool::zoom_out, false, false, centre(), cursor_kind::zoom_out},
        {view_tool::zoom_out, true, false, centre(), cursor_kind::zoom_in},
        {view_tool::rotate, false, true, centre(), cursor_kind::zoom_in},
        {view_tool::zoom_out, false, true, centre(), cursor_kind::rotate},
        {view_tool::rotate, false, false, off, cursor_kind::arrow},
    };
    for (const hover_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        keys_.clear();
        if (c.shift) keys_.insert(virtual_key_shift);
        if (c.control) keys_.insert(virtual_key_control);
        view_->set_tool_mode(c.tool);
        view_->set_cursor(c.where);
        view_->on_hover_timer();
        EXPECT_EQ(current_cursor_kind, c.kind);
    }
    keys_.clear();
    view_->set_tool_mode(view_tool::rotate);

    // A city near the cursor becomes the hovered place and its marker is shown; a click selects it.
    controls_->nearest = "abcdefghij";
    // The nearest city is a 10-character name, so the hovered place and marker are its first 8
    // characters.
    view_->set_cursor(centre());
    view_->on_hover_timer();
    EXPECT_EQ(view_->hovered_place(), "abcdefgh");
    ASSERT_FALSE(controls_->hover_places.empty());
    EXPECT_EQ(controls_->hover_places.back(), "abcdefgh");
    // A press and release without moving selects the hovered place.
    view_->mouse_down(centre());
    view_->mouse_up(centre());
    ASSERT_FALSE(controls_->selected_places.empty());
    EXPECT_EQ(controls_->selected_places.back(), "abcdefgh");

    // Outside the view the cursor is the window's own.
    view_->set_cursor({width + 5, 10});
    // A point past the view's width is outside the view, so the cursor kind becomes none.
    view_->on_hover_timer();
    EXPECT_EQ(current_cursor_kind, cursor_kind::none);
}

TEST_F(globe_view_test, shift_held_while_zooming_reverses_the_zoom_tool) {
    const struct {
        view_tool tool;
        bool shift;
        bool closer;
        cursor_kind cursor;
    } cases[] = {
        {view_tool::zoom_in, false, true, cursor_kind::zoom_in},
        {view_tool::zoom_in, true, false, cursor_kind::zoom_out},
        {view_tool::zoom_out, false, false, cursor_kind::zoom_out},
        {view_tool::zoom_out, true, true, cursor_kind::zoom_in},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << static_cast<int>(c.tool) << (c.shift ? " with Shift" : ""));
        camera_altitude = 700;
        camera_tilt = camera_rotation = 0;
        view_->render(render_type::full);
        view_->set_tool_mode(c.tool);
        keys_.clear();
        // Shift is added only after the press, so the press starts a plain zoom and the reversal
        // applies at the drag step.
        ASSERT_TRUE(view_->mouse_down(centre())) << "a plain press starts the zoom";
        if (c.shift) keys_.insert(virtual_key_shift);
        view_->mouse_drag(centre());
        // Closer means an altitude below 700; each case must move the camera one way or the other.
        EXPECT_EQ(camera_altitude < 700, c.closer) << camera_altitude;
        EXPECT_NE(camera_altitude, 700);
        EXPECT_EQ(current_cursor_kind, c.cursor);
        view_->mouse_up(centre());
    }
    keys_.clear();
    view_->set_tool_mode(view_tool::rotate);
}

}  // namespace
