/*
 * Turns pointer, key and timer events into camera moves and redraws of the globe. A press goes to
 * a sprite or a non-marker control, adds a way point with shift held, or starts a rotate or zoom
 * drag whose begin, step and end methods share the start state in the members. Two timers drive
 * the rest: the animation timer repeats held zoom keys, spins the globe, runs delayed full redraws
 * and saves captures, and the hover timer sets the cursor, the tooltip, the coordinate read-out
 * and the hovered city. busy_, dragging_ and capture_pending_ keep the hover tick and activation
 * changes out of drags, resizes and captures.
 */
#include "engine/view_interface.h"

#include "engine/view_sprite_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/earth_state.h"
#include "engine/engine_mode.h"
#include "engine/geo_index.h"
#include "engine/grid_lines.h"
#include "engine/waypoint_markers.h"
#include "engine/waypoint_path.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "imaging/offscreen_image.h"
#include "imaging/place_services.h"
#include "imaging/setting_toggle.h"
#include "platform/media/graphics_port.h"
#include "platform/os/cursor.h"
#include "platform/os/keys.h"
#include "platform/os/ticks.h"
#include "store/app_settings.h"

cursor_kind current_cursor_kind = cursor_kind::arrow;

namespace {

constexpr double pi = 3.141592653589793;
// Timer periods for the active and inactive states; the inactive periods are longer, so both
// timers tick less often in the background.
constexpr double animation_active = 0.05, animation_inactive = 0.75;
constexpr double hover_active = 0.05, hover_inactive = 0.2;
// Clock ticks to wait after a zoom before the animation timer makes a full redraw.
constexpr std::uint64_t settle_ticks = 50;
// A rotate drag released with its newest step below this leaves the globe still instead of
// spinning.
constexpr double stop_speed = static_cast<double>(0.001f);
constexpr media::rgb_color red{0xFFFF, 0, 0};

// The city (code and unit vector) becomes the weather layer's current city.
void select_city(const std::string& code, const std::array<double, 3>& unit) {
    place_match city;
    std::snprintf(city.code, sizeof city.code, "%s", code.c_str());
    city.x = unit[0];
    city.y = unit[1];
    city.z = unit[2];
    places().select_city(city);
}

// Reuses clamp_camera with a tilt of zero and the default altitude and keeps only the rotation it
// returns.
double wrap_rotation(double r) {
    return clamp_camera(r, 0, default_altitude).rotation;
}

double clamp_tilt(double t) {
    return std::clamp(t, -tilt_limit, tilt_limit);
}

// The shorter signed turn from one rotation to another, both taken modulo 2 pi; a half turn keeps its sign.
double shortest_turn(double from, double to) {
    const double d = wrap_rotation(to) - wrap_rotation(from);
    if (d > pi) return d - two_pi;
    if (d < -pi) return d + two_pi;
    return d;
}

// Altitude change of one zoom step: large far away, fine close to the ground.
double zoom_step_size(double altitude) {
    struct row {
        double below, size, factor;
    };
    static constexpr row rows[] = {{1, 0.05, 0.5},  {2, 0.15, 0.5}, {5, 0.25, 0.5}, {7, 0.5, 0.5},
                                   {10, 0.75, 0.5}, {20, 1, 0.5},   {30, 2, 1},     {40, 4, 1},
                                   {50, 8, 1},      {100, 15, 1},   {300, 30, 1},   {500, 40, 1},
                                   {1600, 50, 1}};
    const double t = (maximum_altitude - altitude) / (maximum_altitude - minimum_altitude);
    for (const row& r : rows)
        if (altitude < r.below) return r.size * std::cos(t * r.factor) * std::sin(std::cos(t));
    return 1;
}

// Keeps a panel at least 20 pixels in from the right and bottom edges. The negative checks come
// last, so a view narrower than 20 puts the panel at 0.
void keep_inside(point& p, point view) {
    p.x = std::min(p.x, view.x - 20);
    p.y = std::min(p.y, view.y - 20);
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
}

}  // namespace

// Installs its own sprite controls only when the do-nothing ones answer, and keeps a pointer to
// them so the destructor removes them only while they are still current. Both timers start at
// their active periods.
view_interface::view_interface()
    : services_(*this),
      sprite_world_(services_),
      clock_([] { return static_cast<std::uint64_t>(tick_count()); }) {
    log_line("view_interface()");
    default_sprite_world = &sprite_world_;
    if (default_controls_current()) {
        auto controls = std::make_unique<view_sprite_controls>(sprite_world_);
        own_controls_ = controls.get();
        set_current_controls(std::move(controls));
    }
    waypoints_ = std::make_unique<waypoint_path>("waypoints");
    if (presentation_mode) current_controls().hide_tool_bar();
    animation_timer_.set_callback(
        std::make_unique<member_callback<view_interface>>(this, &view_interface::on_animation_timer));
    hover_timer_.set_callback(
        std::make_unique<member_callback<view_interface>>(this, &view_interface::on_hover_timer));
    animation_timer_.start(animation_active, animation_active);
    hover_timer_.start(hover_active, hover_active);
}

// The timers stop first so no callback runs on a view that is partly torn down.
view_interface::~view_interface() {
    log_line("~view_interface()");
    animation_timer_.stop();
    hover_timer_.stop();
    // The way points remove their icons through the controls, whose sprites live in this view's world.
    waypoints_.reset();
    if (own_controls_ && &current_controls() == own_controls_) set_current_controls(nullptr);
    if (default_sprite_world == &sprite_world_) default_sprite_world = nullptr;
}

// Skipped while busy_ is set, so a drag in progress keeps the timer periods it has.
void view_interface::activate() {
    if (busy_) return;
    log_line("view_interface::activate()");
    animation_timer_.start(animation_active, animation_active);
    hover_timer_.start(hover_active, hover_active);
}

void view_interface::deactivate() {
    if (busy_) return;
    log_line("view_interface::deactivate()");
    animation_timer_.start(animation_inactive, animation_inactive);
    hover_timer_.start(hover_inactive, hover_inactive);
}

void view_interface::keep_panels_inside(bool with_forecast) {
    for (point* p :
         {&tool_window_pos, &bobs_window_pos, &wcmenu_window_pos, &options_window_pos, &note_window_pos})
        keep_inside(*p, view_size_);
    if (with_forecast) keep_inside(fcst_window_pos, view_size_);
}

// first is true only for the change from a zero size to a non-zero one. On any change, the timers
// stop and the markers, tooltip, status and progress are quieted while the sprite world is rebuilt
// at 16 bits. The timers then restart with no delay. Panels are pulled inside only on a resize
// from a non-zero size. The legends, hints and status placement happen only on the first size.
void view_interface::set_view_size(point size) {
    log_line("view_interface::set_view_size()");
    const bool first = view_size_ == point() && !(size == point());
    if (!(size == view_size_)) {
        const bool resized = !(view_size_ == point());
        view_size_ = size;
        if (resized) keep_panels_inside(false);

        log_line("halting timers");
        animation_timer_.stop();
        hover_timer_.stop();
        view_controls& controls = current_controls();
        controls.reset_markers();
        controls.tooltip_timer();
        controls.clear_status();
        controls.pause_progress();
        busy_ = true;

        log_line("sprite_world_.reset_params()");
        sprite_world_.reset_params(prepare_port(), size, 16);
        full_redraw_needed = true;

        log_line("restarting timers");
        busy_ = false;
        animation_timer_.start(0, animation_active);
        hover_timer_.start(0, hover_active);
        controls.resume_progress();
    }
    if (!first) return;
    if (!presentation_mode) {
        if (show_sst) open_sst_legend(true);
        if (show_clouds) open_cloud_legend(true);
        if (show_notes) show_hints();
        keep_panels_inside(true);
    }
    current_controls().place_status(view_size_);
}

bool view_interface::shift_down() const {
    return key_is_down(virtual_key_shift);
}

bool view_interface::control_down() const {
    return key_is_down(virtual_key_control);
}

// With Control held, rotate becomes zoom_in and either zoom tool becomes rotate.
void view_interface::apply_control_swap() {
    if (!control_down()) return;
    drag_mode_ = drag_mode_ == view_tool::rotate ? view_tool::zoom_in : view_tool::rotate;
}

void view_interface::set_camera_cursor(cursor_kind kind) {
    current_cursor_kind = kind;
    set_cursor_kind(kind);
}

// Returns true only when a rotate or zoom drag begins; a press taken by a non-marker sprite, or a
// shift-press that adds a way point, returns false.
bool view_interface::mouse_down(point p) {
    dragging_ = false;
    view_controls& controls = current_controls();
    // A press takes the tip away before it is hit-tested: a tip only names a sprite, and one the pointer
    // came to lie on between two hover ticks (a top-row button's tip lies over the row below) would
    // otherwise take the press meant for the button under it.
    controls.dismiss_tooltip();
    sprite* hit = sprite_world_.hit_test(p);
    // With shift held, a press on a sprite that takes a way point goes to the globe instead, so a
    // way point can be placed there.
    if (hit && shift_down() && takes_a_way_point(hit)) hit = nullptr;
    // The hover tick tells the tip of sprites only, never of the place markers.
    controls.dismiss_tooltip_pressed(hit && !controls.is_marker(hit) ? hit : nullptr);
    sprite_world_.set_pressed(hit);
    if (hit) hit->mouse_down(p);
    // A press on a place marker falls through to the globe, so the marked city can still be
    // selected and dragged from.
    if (hit && !controls.is_marker(hit)) return false;

    cursor_on_globe_ = false;
    bool shift = false;
    if (screen_to_latlon(p.x, p.y, cursor_lon_, cursor_lat_)) {
        cursor_on_globe_ = true;
        shift = shift_down();
        if (!hovered_code_.empty()) {
            if (!shift) controls.set_selected_place(hovered_code_);
            select_city(hovered_code_, hovered_vector_);
        }
    }
    // A tool set for this press alone wins over the chosen tool; mouse_up resets it.
    drag_mode_ = press_tool_.value_or(tool_mode_);
    apply_control_swap();

    // shift is set only for a press on the globe, so a shift-press off the globe starts an
    // ordinary drag.
    if (shift) {
        set_auto_rotation_speed(0);
        waypoints_->add({cursor_lon_, cursor_lat_});
        redraw_needed = true;
        return false;
    }
    dragging_ = true;
    if (drag_mode_ == view_tool::rotate)
        begin_rotate(p);
    else
        begin_zoom(p);
    return true;
}

// busy_ stays set until mouse_up, which keeps the hover tick from changing the tooltip or cursor
// during the sprite's drag.
void view_interface::mouse_drag(point p) {
    sprite* pressed = sprite_world_.pressed();
    if (pressed && !current_controls().is_marker(pressed)) {
        busy_ = true;
        pressed->mouse_drag(p);
        sprite_world_.idle();
        return;
    }
    if (!dragging_) return;
    if (drag_mode_ == view_tool::rotate)
        rotate_drag(p);
    else
        zoom_step(p);
}

// Whatever took the press, all press state is cleared here. animation_suspended then follows
// auto_rotating as end_rotate or end_zoom left it.
void view_interface::mouse_up(point p) {
    sprite* pressed = sprite_world_.pressed();
    if (pressed && !current_controls().is_marker(pressed)) {
        pressed->mouse_up(p);
    } else if (dragging_) {
        if (drag_mode_ == view_tool::rotate)
            end_rotate(p);
        else
            end_zoom(p);
    }
    busy_ = false;
    sprite_world_.set_pressed(nullptr);
    dragging_ = false;
    animation_suspended = auto_rotating;
    moved_ = false;
    press_tool_.reset();
}

// The drag is measured from start_point_ and the saved rotation and tilt rather than summed step
// by step. A press whose sphere point has a negative z reverses the horizontal sense.
void view_interface::begin_rotate(point p) {
    last_point_ = start_point_ = p;
    grab_sign_ = true;
    dvec3 v;
    if (screen_to_sphere(p.x, p.y, v) && v.z < 0) grab_sign_ = false;
    set_camera_cursor(cursor_kind::rotating);
    tilt_threshold_ = 15;
    moved_ = false;
    start_rotation_ = camera_rotation;
    start_tilt_ = camera_tilt;
    start_speed_ = auto_rotation_speed;
    samples_ = {};
    set_auto_rotation_speed(0);
    animation_suspended = true;
    tilting_ = false;
}

// samples_ keeps the newest horizontal steps first, for end_rotate's spin speed. Until the pointer
// first moves 2 pixels or more, each tick adds a zero sample and leaves the camera alone.
void view_interface::rotate_drag(point p) {
    busy_ = true;
    auto push_sample = [this](double step) {
        std::copy_backward(samples_.begin(), samples_.end() - 1, samples_.end());
        samples_[0] = step;
    };
    if (!moved_ && std::abs(p.x - last_point_.x) < 2 && std::abs(p.y - last_point_.y) < 2) {
        push_sample(0);
        return;
    }
    if (view_size_.x <= 0 || view_size_.y <= 0) return;
    moved_ = true;
    // k grows with the altitude: with k = 1, a drag across half the view width gives total_x =
    // 0.5, which turns the rotation by pi / 2.
    const double k = camera_altitude * 6 / altitude_range;
    const double s = grab_sign_ ? -1 : 1;
    const double total_x = (start_point_.x - p.x) * k / view_size_.x * s;
    const double total_y = k * (start_point_.y - p.y) / view_size_.y;
    double step = k * (last_point_.x - p.x) / view_size_.x;
    if (!grab_sign_) step = -step;
    push_sample(step);

    // The vertical distance needed to start tilting begins at 15 pixels and grows to 1.5 times the
    // horizontal distance, capped at 70; for example, 20 pixels across needs 30 down. Past 70
    // pixels across it becomes 500, so a wide horizontal drag hardly ever tilts. Once tilting
    // starts, it lasts until end_rotate.
    const int d = std::abs(p.x - start_point_.x);
    if (d > 70)
        tilt_threshold_ = 500;
    else if (tilt_threshold_ < d)
        tilt_threshold_ = static_cast<short>(std::min(1.5 * d, 70.0));
    last_point_ = p;
    if (!tilting_ && std::abs(start_point_.y - p.y) > tilt_threshold_) tilting_ = true;
    if (tilting_) camera_tilt = clamp_tilt(total_y * pi + start_tilt_);
    if (waypoints_->active()) cursor_on_globe_ = screen_to_latlon(p.x, p.y, cursor_lon_, cursor_lat_);
    camera_rotation = wrap_rotation(start_rotation_ - total_x * pi + two_pi);
    render(tilting_ ? render_type::quick : render_type::compose);
    sprite_world_.idle();
}

// The spin speed is the mean of the four newest samples, but only without a tilt and when the
// newest step reaches stop_speed. For example, samples 0.02, 0.01, 0.01 and 0 give 0.01 per
// animation tick. A full render replaces the quick ones used while tilting.
void view_interface::end_rotate(point p) {
    busy_ = false;
    last_point_ = p;
    double speed = 0;
    if (!tilting_ && std::abs(samples_[0]) >= stop_speed)
        speed = (samples_[0] + samples_[1] + samples_[2] + samples_[3]) / 4;
    set_camera_cursor(cursor_kind::rotate);
    set_auto_rotation_speed(speed);
    animation_suspended = auto_rotating;
    render(tilting_ ? render_type::full : render_type::compose);
    tilting_ = false;
}

// A press off the globe leaves the targets from the last zoom as they were.
void view_interface::begin_zoom(point p) {
    last_point_ = start_point_ = p;
    moved_ = true;
    set_auto_rotation_speed(0);
    animation_suspended = true;
    zoom_start_altitude_ = camera_altitude;
    zoom_start_tilt_ = camera_tilt;
    zoom_start_rotation_ = camera_rotation;
    double lon = 0, lat = 0;
    if (screen_to_latlon(p.x, p.y, lon, lat)) {
        target_tilt_ = -lat * pi / 180;
        target_rotation_ = -lon * pi / 180;
    }
}

// Shift reverses the zoom direction. At a limit, the cursor shows the limit and nothing moves. Off
// the globe, the cursor is set but no step is taken. Each step moves the tilt and rotation a tenth
// of the way towards the point under the pointer, and the turn is scaled by cos of the target
// tilt. For example, a target 1 radian away at tilt 0 turns by 0.1.
void view_interface::zoom_step(point p) {
    busy_ = true;
    bool out = drag_mode_ == view_tool::zoom_out;
    if (shift_down()) out = !out;
    const double altitude = camera_altitude;
    if (out && altitude < maximum_altitude)
        set_camera_cursor(cursor_kind::zoom_out);
    else if (!out && altitude > minimum_altitude)
        set_camera_cursor(cursor_kind::zoom_in);
    else
        set_camera_cursor(cursor_kind::zoom_limit);
    if ((!out && altitude <= minimum_altitude) || (out && altitude >= maximum_altitude)) return;
    const double step = zoom_step_size(altitude);
    last_point_ = p;
    double lon = 0, lat = 0;
    if (!screen_to_latlon(p.x, p.y, lon, lat)) return;
    cursor_lon_ = lon;
    cursor_lat_ = lat;
    target_tilt_ = -lat * pi / 180;
    target_rotation_ = -lon * pi / 180;
    camera_altitude = std::clamp(out ? altitude + step : altitude - step, minimum_altitude, maximum_altitude);
    altitude_to_zoom_position();
    // A tenth of the way towards the point under the cursor.
    const double turn = shortest_turn(camera_rotation, target_rotation_) * std::cos(target_tilt_) * 0.1;
    camera_tilt = clamp_tilt(camera_tilt + 0.1 * (target_tilt_ - camera_tilt));
    camera_rotation = wrap_rotation(camera_rotation + turn + two_pi);
    render(render_type::quick);
    sprite_world_.idle();
}

// A zoom that changed nothing is not redrawn. Otherwise a composed frame shows now and the
// animation timer makes the full redraw settle_ticks later.
void view_interface::end_zoom(point) {
    busy_ = false;
    set_auto_rotation_speed(0);
    animation_suspended = auto_rotating;
    if (camera_altitude == zoom_start_altitude_ && camera_tilt == zoom_start_tilt_ &&
        camera_rotation == zoom_start_rotation_)
        return;
    pending_full_redraw_tick_ = clock_() + settle_ticks;
    render(render_type::compose);
}

// One zoom step about the centre; the drag tool is put back afterwards. The held key is remembered
// so the animation timer repeats the step while it stays down.
void view_interface::zoom_with_keys(bool zoom_in) {
    const point centre(view_size_.x / 2, view_size_.y / 2);
    const view_tool saved = drag_mode_;
    begin_zoom(centre);
    drag_mode_ = zoom_in ? view_tool::zoom_in : view_tool::zoom_out;
    zoom_step(centre);
    end_zoom(centre);
    drag_mode_ = saved;
    held_zoom_key_ = zoom_in ? virtual_key_up : virtual_key_down;
}

bool view_interface::escape_key() {
    return places().close_city_window();
}

// A position that is not finite is reported and ignored; an altitude that is not finite keeps the
// current one. When every change is below 0.01 nothing happens. Otherwise the flight takes one
// quick frame per 0.2 radians of combined turn, at most 10. For example, a turn of 0.5 plus a tilt
// of 0.3 takes 4 frames. A count of 1 or less jumps straight there. The new spin speed is set only
// after the steps.
void view_interface::fly_to(double latitude, double longitude, double altitude, double speed) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        report_error("fly_to: the position is not a number");
        return;
    }
    if (!std::isfinite(altitude)) altitude = camera_altitude;
    altitude = std::clamp(altitude, minimum_altitude, maximum_altitude);
    const double target_rotation = wrap_rotation(-longitude * pi / 180 + two_pi);
    const double target_tilt = clamp_tilt(-latitude * pi / 180);
    const double rotation_change = shortest_turn(camera_rotation, target_rotation);
    const double tilt_change = target_tilt - camera_tilt;
    const double altitude_change = altitude - camera_altitude;
    if (std::abs(rotation_change) < 0.01 && std::abs(tilt_change) < 0.01 && std::abs(altitude_change) < 0.01)
        return;

    int n = 10;
    const double steps = (std::abs(rotation_change) + std::abs(tilt_change)) / 0.2;
    if (steps < 10) n = static_cast<int>(steps);
    if (n > 1) {
        set_auto_rotation_speed(0);
        for (int i = 0; i < n; ++i) {
            camera_rotation = wrap_rotation(camera_rotation + rotation_change / n + two_pi);
            camera_tilt = clamp_tilt(camera_tilt + tilt_change / n);
            camera_altitude =
                std::clamp(camera_altitude + altitude_change / n, minimum_altitude, maximum_altitude);
            altitude_to_zoom_position();
            render(render_type::quick);
            sprite_world_.idle();
        }
        set_auto_rotation_speed(speed);
    } else {
        set_auto_rotation_speed(speed);
        camera_altitude = altitude;
        camera_rotation = target_rotation;
        camera_tilt = target_tilt;
        altitude_to_zoom_position();
    }
    render(render_type::full);
}

// A database error is reported and an unknown code is ignored. The camera flies only when the city
// is out of view, keeping the altitude and stopping the spin. The code is cut to 8 characters, as
// near_place codes are.
void view_interface::go_to_city(const std::string& code) {
    double latitude = 0, longitude = 0;
    try {
        db::statement s(db::get_connection());
        s.prepare("select latitude, longitude from cities where ccode=?", code);
        if (!s.fetch(std::tie(latitude, longitude))) return;
    } catch (const db::db_error& e) {
        report_error(e.what());
        return;
    }
    if (!latlon_in_view(longitude, latitude)) fly_to(latitude, longitude, camera_altitude, 0);
    current_controls().set_selected_place(code);
    hovered_code_ = code.substr(0, 8);
    hovered_vector_ = latlon_to_unit_vector(latitude * pi / 180, longitude * pi / 180);
    select_city(hovered_code_, hovered_vector_);
}

// Skipped during drags, busy spells and a pending capture. A pointer outside the view ends the
// hover and hides the tooltip and read-out.
void view_interface::on_hover_timer() {
    if (busy_ || dragging_ || capture_pending_) return;
    view_controls& controls = current_controls();
    const point p = cursor_position();
    const bool foreground = is_foreground();
    if (p.x < 0 || p.y < 0 || p.x >= view_size_.x || p.y >= view_size_.y) {
        if (foreground) current_cursor_kind = cursor_kind::none;
        // A control the pointer left the view from must not stay lit.
        sprite_world_.end_hover();
        controls.tooltip_hover(nullptr, p);
        controls.show_coordinates(false, 0, 0);
        return;
    }
    last_cursor_point_ = p;
    // The read-out gives way to the pointer: what it would cover (the tool bar, a panel the user put in
    // that corner) shows whole and takes the hover and the clicks.
    if (controls.coordinates_in_the_way(p, nullptr)) controls.show_coordinates(false, 0, 0);
    sprite* hovered = sprite_world_.track_hover(p);
    const bool readout_in_the_way = controls.coordinates_in_the_way(p, hovered);
    const bool over_sprite = hovered && !controls.is_marker(hovered);
    controls.tooltip_hover(over_sprite ? hovered : nullptr, p);
    cursor_on_globe_ = screen_to_latlon(p.x, p.y, cursor_lon_, cursor_lat_);

    drag_mode_ = tool_mode_;
    apply_control_swap();
    cursor_kind kind = cursor_kind::arrow;
    if (!over_sprite && cursor_on_globe_) {
        const bool shift = shift_down();
        const cursor_kind in =
            camera_altitude > minimum_altitude ? cursor_kind::zoom_in : cursor_kind::zoom_limit;
        const cursor_kind out =
            camera_altitude < maximum_altitude ? cursor_kind::zoom_out : cursor_kind::zoom_limit;
        if (drag_mode_ == view_tool::zoom_in)
            kind = shift ? out : in;
        else if (drag_mode_ == view_tool::zoom_out)
            kind = shift ? in : out;
        else
            kind = shift ? cursor_kind::waypoint : cursor_kind::rotate;
    }
    if (foreground) set_camera_cursor(kind);

    controls.show_coordinates(show_coords && cursor_on_globe_ && !readout_in_the_way, cursor_lon_,
                              cursor_lat_);

    // Cities are looked up only when rotating by hand over open globe; otherwise any hover marker
    // is cleared once.
    if (auto_rotating || drag_mode_ != view_tool::rotate || !cursor_on_globe_ || over_sprite) {
        if (!hovered_code_.empty()) {
            hovered_code_.clear();
            controls.set_hover_place("");
        }
    } else {
        // The search radius is 800 times the altitude up to 200 and 200 times above it. For
        // example, altitude 100 gives 80000 metres and altitude 300 gives 60000.
        const double range = (camera_altitude > 200 ? 200 : 800) * camera_altitude;
        const near_place city = controls.nearest_city(cursor_lon_, cursor_lat_, range);
        const std::string code = city.code.substr(0, 8);
        if (code != hovered_code_) {
            hovered_code_ = code;
            hovered_vector_ = {city.x, city.y, city.z};
            controls.set_hover_place(code);
        }
    }

    // While way points are being placed, the overlays are redrawn each tick so the line to the
    // pointer follows it.
    if (waypoints_->active() && !auto_rotating && sprite_world_.background()) {
        draw_overlays(*sprite_world_.background());
        sprite_world_.invalidate();
    }
}

// held_zoom_key_ of 0 means no key. Once the key is released, the repeat stops.
void view_interface::on_animation_timer() {
    if (held_zoom_key_ != 0) {
        if (key_is_down(held_zoom_key_)) {
            const point centre(view_size_.x / 2, view_size_.y / 2);
            const view_tool saved = drag_mode_;
            begin_zoom(centre);
            drag_mode_ = held_zoom_key_ == virtual_key_up ? view_tool::zoom_in : view_tool::zoom_out;
            zoom_step(centre);
            end_zoom(centre);
            drag_mode_ = saved;
        } else {
            held_zoom_key_ = 0;
        }
    }
    // After a delayed full redraw runs, the deadline is set to the largest value, so it waits
    // until end_zoom sets a new one.
    if (clock_() > pending_full_redraw_tick_) {
        pending_full_redraw_tick_ = ~std::uint64_t{0};
        full_redraw_needed = redraw_needed = true;
    }
    if (auto_rotating) {
        camera_rotation = wrap_rotation(camera_rotation + auto_rotation_speed + two_pi);
        redraw_needed = true;
    }
    if (redraw_needed || full_redraw_needed)
        render(full_redraw_needed ? render_type::full : render_type::compose);
    else
        sprite_world_.animate();
    // Settings change without a press of their buttons too (menu commands, a database reset).
    show_settings_on_toggles();
    sprite_world_.idle();
    // The capture comes after idle, so it saves the frame just composed.
    if (capture_pending_) save_capture();
}

// The capture waits for the next animation tick; until then the hover tick does nothing.
void view_interface::request_capture(const std::string& path, std::function<void(bool, int)> done) {
    // The picture is of the view, not of a tip or a lit button the pointer raised on the way to the menu;
    // the hover waits for the capture.
    current_controls().dismiss_tooltip();
    sprite_world_.end_hover();
    capture_pending_ = true;
    capture_path_ = path;
    capture_done_ = std::move(done);
}

// The callback is moved out before it is called, so it runs once. A failure passes export_file's
// error; with no sprite layer the capture is not written and the error is 0.
void view_interface::save_capture() {
    capture_pending_ = false;
    bool written = false;
    int error = 0;
    if (const offscreen_image* frame = sprite_world_.sprite_layer()) {
        try {
            offscreen_image copy;
            copy.copy_from(*frame);
            written = copy.export_file(capture_path_, &error);
        } catch (const std::exception& e) {
            report_error(e.what());
        }
    }
    log_line(written ? "capture saved" : "capture not saved");
    if (auto done = std::move(capture_done_)) done(written, written ? 0 : error);
}

// Both flags are cleared first, so a request made during this render asks for another one. full
// and quick redraw the globe image, and only full shows the wait cursor. compose reuses the globe
// image and redraws only the overlays, icons and sprites.
void view_interface::render(render_type type) {
    redraw_needed = full_redraw_needed = false;
    if (type == render_type::full || type == render_type::quick) {
        log_line("rendering globe");
        if (type == render_type::full) set_cursor_kind(cursor_kind::wait);
        if (view_size_.x > 0 && view_size_.y > 0)
            render_globe(view_size_.x, view_size_.y, type == render_type::quick);
    }
    offscreen_image* background = sprite_world_.background();
    if (!background) return;
    draw_overlays(*background);
    current_controls().update_map_icons();
    sprite_world_.animate();
    sprite_world_.invalidate();
}

// Only a non-empty 16-bit image is drawn on. The way points are drawn in red, with a leg to the
// pointer when it lies on the globe.
void view_interface::draw_overlays(offscreen_image& image) {
    if (image.empty() || image.depth() != 16) return;
    port_guard guard(image);
    draw_globe(pixel_port{reinterpret_cast<std::uint16_t*>(image.pixels()), image.row_bytes(), image.size().x,
                          image.size().y});
    draw_grid();
    if (waypoints_->empty()) return;
    media::set_fore_color(red);
    if (cursor_on_globe_)
        waypoints_->draw_with_cursor({cursor_lon_, cursor_lat_});
    else
        waypoints_->draw();
}

// During a zoom drag, a red cross with 8-pixel arms marks the centre of the view.
void view_interface::draw_grid() {
    if (grid_lines) draw_grid_lines(view_size_);
    if (dragging_ && drag_mode_ != view_tool::rotate) {
        const int x = view_size_.x / 2, y = view_size_.y / 2;
        media::set_fore_color(red);
        media::move_to(x - 8, y);
        media::line_to(x + 8, y);
        media::move_to(x, y - 8);
        media::line_to(x, y + 8);
    }
}

void view_interface::show_status(const std::string& text, double seconds) {
    current_controls().show_status(text, seconds);
}

void view_interface::show_hints() {
    current_controls().show_hints();
}
