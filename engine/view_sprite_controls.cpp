/*
 * Implements the view_controls calls over sprites in one sprite world. Most methods forward
 * straight to a sprite that the constructor makes and a unique pointer owns. The hints panel is
 * the exception: it is held by a raw pointer together with a weak pointer to its alive flag, so
 * the panel can end on its own and this object deletes it only while that flag lives. Every icon
 * made through the add_*_icon methods is named through track, so the destructor can remove the
 * ones remove_icon has not already taken out.
 */
#include "engine/view_sprite_controls.h"

#include "engine/geo_index.h"
#include "engine/waypoint_markers.h"
#include "imaging/coordinate_readout.h"
#include "imaging/geo_marker_sprite.h"
#include "imaging/hints_panel.h"
#include "imaging/map_icons.h"
#include "imaging/nearest_place.h"
#include "imaging/progress_bar_sprite.h"
#include "imaging/status_message_sprite.h"
#include "imaging/text_style.h"
#include "imaging/tool_bar.h"
#include "imaging/tooltip_sprite.h"
#include "store/ui_text.h"

namespace {
// Radii in globe units, where 1.0 is the surface: way-point pins sit just above it and distance
// labels a little higher.
constexpr double waypoint_radius = 1.01;
constexpr double distance_radius = 1.03;
// On the surface: a label lifted off it would still project past the horizon and stand in space beside the
// disc, and even on the near side it would drift outward from its grid crossing. On the surface it shows
// exactly while its grid point faces the viewer.
constexpr double grid_label_radius = 1.0;
// How long a hints panel stays up, passed to it as its seconds.
constexpr double hints_seconds = 20;
}  // namespace

view_sprite_controls::view_sprite_controls(sprite_world& world)
    : world_(world),
      tool_bar_(std::make_unique<tool_bar>(&world)),
      hover_marker_(std::make_unique<geo_marker_sprite>(&world)),
      selected_marker_(std::make_unique<geo_marker_sprite>(&world)),
      readout_(std::make_unique<coordinate_readout>(&world)),
      tooltip_(std::make_unique<tooltip_sprite>(&world)),
      progress_(std::make_unique<progress_bar_sprite>(&world)),
      status_(std::make_unique<status_message_sprite>(&world)) {
    // The read-out starts hidden; only show_coordinates with shown true brings it up.
    readout_->set_visible(false);
}

view_sprite_controls::~view_sprite_controls() {
    // Only names still in icons_ are removed here; remove_icon erases its name first, so no icon
    // is removed twice.
    for (const std::string& name : icons_)
        remove_map_icon(name);
    // An expired flag means the panel has already ended, so only a panel that is still alive is
    // deleted.
    if (!hints_alive_.expired()) delete hints_;
}

// Records the name for the destructor and returns it unchanged, so it can wrap add_map_icon
// directly.
std::string view_sprite_controls::track(std::string name) {
    icons_.insert(name);
    return name;
}

void view_sprite_controls::set_hover_place(const std::string& code) {
    if (code.empty())
        hover_marker_->clear();
    else
        hover_marker_->set_place(code);
}

void view_sprite_controls::set_selected_place(const std::string& code) {
    if (code.empty())
        selected_marker_->clear();
    else
        selected_marker_->set_place(code);
}

void view_sprite_controls::reset_markers() {
    hover_marker_->reset();
    selected_marker_->reset();
}

bool view_sprite_controls::is_marker(const sprite* s) const {
    return s && (s == hover_marker_.get() || s == selected_marker_.get());
}

void view_sprite_controls::tooltip_hover(sprite* hovered, point cursor) {
    tooltip_->hover_changed(hovered, cursor);
}

void view_sprite_controls::dismiss_tooltip() {
    tooltip_->dismiss();
}

void view_sprite_controls::dismiss_tooltip_pressed(sprite* pressed) {
    tooltip_->dismiss_pressed(pressed);
}

void view_sprite_controls::tooltip_timer() {
    tooltip_->on_timer();
}

void view_sprite_controls::show_coordinates(bool shown, double longitude, double latitude) {
    if (shown) readout_->set_position(longitude, latitude);
    readout_->set_visible(shown);
}

// The point test takes left and top as inside and right and bottom as outside. The overlap test is
// strict, so a hovered sprite spanning 100 to 150 does not overlap a read-out spanning 0 to 100.
// The read-out itself, as the hovered sprite, counts only through the point test.
bool view_sprite_controls::coordinates_in_the_way(point p, const sprite* hovered) const {
    const rect at = readout_->bounds();
    if (p.x >= at.left && p.x < at.right && p.y >= at.top && p.y < at.bottom) return true;
    if (!hovered || hovered == readout_.get()) return false;
    const rect other = hovered->bounds();
    return other.left < at.right && at.left < other.right && other.top < at.bottom && at.top < other.bottom;
}

void view_sprite_controls::pause_progress() {
    progress_->pause(true);
}

void view_sprite_controls::resume_progress() {
    progress_->pause(false);
}

void view_sprite_controls::show_status(const std::string& text, double seconds) {
    status_->show(text, seconds);
}

void view_sprite_controls::clear_status() {
    status_->clear();
}

// Puts the message 2 pixels in from the left and bottom edges. For example, a view 400 high and a
// message 20 high give a top of 378.
void view_sprite_controls::place_status(point view) {
    status_->set_position({2, view.y - status_->size().y - 2});
}

void view_sprite_controls::hide_tool_bar() {
    tool_bar_->set_visible(false);
}

hints_panel* view_sprite_controls::hints() const {
    return hints_alive_.expired() ? nullptr : hints_;
}

// An empty hint leaves any open panel in place. Otherwise a live panel is replaced, and the new
// one is anchored left, right and bottom, 30 pixels up.
void view_sprite_controls::show_hints() {
    const std::string hint = random_hint(current_language());
    if (hint.empty()) return;
    if (!hints_alive_.expired()) delete hints_;
    hints_ = new hints_panel(hint, hints_seconds, anchor_left | anchor_right | anchor_bottom, {0, -30});
    hints_alive_ = hints_->alive();
}

void view_sprite_controls::update_map_icons() {
    ::update_map_icons();
}

near_place view_sprite_controls::nearest_city(double longitude, double latitude, double max_metres) {
    const place_match found = nearest_place(city_index, longitude, latitude, max_metres);
    return {found.code_text(), found.x, found.y, found.z};
}

// The label, when there is one, goes in under the same icon name as the pin, and set_pin lets it
// place itself above the pin.
std::string view_sprite_controls::add_waypoint_icon(lat_lon position, const std::string& label) {
    const std::string name = track(add_map_icon(position, waypoint_radius));
    auto* pin = new waypoint_icon_marker(&world_);
    if (!label.empty()) {
        auto* text = new waypoint_label_marker(&world_, label);
        text->set_pin(pin);
        add_map_icon_entry(name, text);
    }
    add_map_icon_entry(name, pin);
    return name;
}

std::string view_sprite_controls::add_distance_icon(lat_lon position) {
    const std::string name = track(add_map_icon(position, distance_radius));
    add_map_icon_entry(name, new distance_marker(&world_));
    return name;
}

// An unknown name is ignored. Every distance_marker entry of the icon gets the text, and other
// entries are skipped.
void view_sprite_controls::set_distance_text(const std::string& name, const std::string& text) {
    map_icon* icon = find_map_icon(name);
    if (!icon) return;
    for (const auto& entry : icon->entries)
        if (auto* marker = dynamic_cast<distance_marker*>(entry.get())) marker->show_distance(text);
}

std::string view_sprite_controls::add_grid_label_icon(lat_lon position, const std::string& text) {
    const std::string name = track(add_map_icon(position, grid_label_radius));
    add_map_icon_entry(name, new grid_label_sprite(&world_, text));
    return name;
}

void view_sprite_controls::move_icon(const std::string& name, lat_lon position) {
    move_map_icon(name, position);
}

// The name is erased from icons_ first, so the destructor will not remove the icon again.
void view_sprite_controls::remove_icon(const std::string& name) {
    icons_.erase(name);
    remove_map_icon(name);
}
