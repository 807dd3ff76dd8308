#include "engine/waypoint_markers.h"

#include "engine/waypoint_path.h"
#include "foundation/log.h"
#include "imaging/linked_image.h"
#include "imaging/text_style.h"
#include "platform/ui_loop/ui_loop.h"

namespace {
constexpr int always_shown = 1000;
constexpr int centred = anchor_left | anchor_right | anchor_top | anchor_bottom;
constexpr int centred_above = anchor_left | anchor_right | anchor_top;

// The click may clear the path, which deletes this marker while the view still holds it as the pressed
// sprite: the path hears of it once the press has been handled.
void click_later() {
    if (ui_loop* loop = current_ui_loop())
        loop->post([] { waypoint_path::marker_clicked(); });
    else
        log_line("no UI loop: the way-point click is dropped");
}

text_style label_style(const rgb_color& colour) {
    return text_style(1, 10, colour, 0);
}
}  // namespace

distance_marker::distance_marker(sprite_world* world) : icon_sprite(world, icon_kind::label, always_shown) {
    set_animated(true);
}

void distance_marker::show_distance(const std::string& text) {
    set_text(text, label_style({0, 0xFFFF, 0}), false);
}

void distance_marker::on_arranged() {
    align(centred, {-20, -8});
}

void distance_marker::hide() {
    if (!visible()) return;
    clear_frames();
    set_animated(false);
    set_visible(false);
}

bool takes_a_way_point(const sprite* hit) {
    return dynamic_cast<const icon_sprite*>(hit) && !dynamic_cast<const waypoint_label_marker*>(hit) &&
           !dynamic_cast<const waypoint_icon_marker*>(hit);
}

waypoint_label_marker::waypoint_label_marker(sprite_world* world, const std::string& text)
    : icon_sprite(world, icon_kind::label, always_shown) {
    // Outlined as the place labels are: the orange alone is lost on desert and on the day side's haze.
    set_text(text, label_style({0xFF00, 0x9400, 0x2000}), true);
    set_animated(true);
}

void waypoint_label_marker::on_arranged() {
    // The pin is centred on the point: the label's lower edge goes a pixel above the pin's top.
    const int pin_half = pin_ ? pin_->size().y / 2 : 0;
    align(centred_above, {0, pin_half > 0 ? -(pin_half + 1) : 0});
}

void waypoint_label_marker::mouse_down(point) {
    click_later();
}

waypoint_icon_marker::waypoint_icon_marker(sprite_world* world)
    : icon_sprite(world, icon_kind::earthquake, always_shown) {
    set_key_color({0, 0, 0});
    request_linked_image(*this, "waypoint_icon");
}

void waypoint_icon_marker::on_arranged() {
    align(centred, {0, 0});
}

void waypoint_icon_marker::mouse_down(point) {
    click_later();
}

void waypoint_icon_marker::set_hover(bool entered) {
    // The highlight subtracts the picture from the globe under it, which leaves a dark blot in place of the
    // pin: a pin just dropped under a resting pointer would show as that until the pointer moved.
    if (entered && !pointer_moved_) {
        const point pointer = world() ? world()->hover_point() : point{};
        if (!first_hovered_at_) first_hovered_at_ = pointer;
        if (pointer == *first_hovered_at_) return;
    }
    pointer_moved_ = true;
    set_highlight(entered);
}

grid_label_sprite::grid_label_sprite(sprite_world* world, const std::string& text)
    : icon_sprite(world, icon_kind::label, always_shown) {
    set_text(text, label_style({0, 0xFFFF, 0}), false);
}
