/*
 * Builds panels out of sprites placed at a point their owner keeps. build measures the rows, makes
 * the title bar and passes it to set_title_bar, which adds the drag listener and the close button,
 * then adds the background and the rows. The free functions move a box out of the tool bar and the
 * kept places by the shortest move that stays inside the view. The drag listener moves the whole
 * panel with the mouse, clamps the panel on release and writes the anchor back, and on a view
 * resize keeps its distance to a corner.
 */
#include "imaging/panel.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/control_colours.h"
#include "imaging/linked_image.h"
#include "imaging/popup_corner.h"
#include "imaging/sprite.h"
#include "imaging/title_bar.h"
#include "platform/media/graphics_port.h"

panel::panel(std::string name, point* anchor, int layer)
    : sprite_group(std::move(name), layer), anchor_(anchor) {}

void panel::build(std::vector<sprite_row>& rows) {
    text_style name_style(1, 9, text_black, 0);
    name_style.face = media::face_bold;
    const int name_width = name_style.measure(name_).x;
    // The rows start that far below the strip, and the background grows by as much.
    const int gap = rows.empty() ? 0 : first_row_gap;
    // The minimum width is the name plus 32, so a name 60 wide gives 92, and only rows wider than
    // 84 widen the panel.
    const point size = measure_rows({name_width + 8 + 2 * close_button_room, 16 + gap}, rows);
    auto* bar = new title_bar(name_, {size.x, 14}, true);
    bar->set_position(*anchor_);
    set_title_bar(bar, anchor_);
    // The background starts under the 14-pixel bar; an inset of -16 puts the rounded rectangle's
    // top above the box, so only its bottom corners are rounded.
    add(make_background(rect(0, 14, size.x, size.y).offset(*anchor_), {0, -16}));
    // With place_rows adding (4, 14), the first row sits 4 in and 17 below the anchor when there
    // are rows.
    place_rows(*anchor_ + point(0, gap), rows);
}

point panel::measure_rows(point minimum, const std::vector<sprite_row>& rows) {
    point size = minimum;
    for (const sprite_row& row : rows) {
        size.x = std::max(size.x, row.size.x + 8);
        // Each row adds a margin of 4 on each side to the width, and its height plus 4 to the
        // height.
        size.y += row.size.y + 4;
    }
    return size;
}

void panel::place_rows(point origin, std::vector<sprite_row>& rows) {
    point cursor = origin;
    for (sprite_row& row : rows) {
        row.move_by(cursor + point(4, 14));
        cursor.y += row.size.y + 4;
        for (sprite* s : row.sprites)
            add_in_front(s);
    }
}

point place_clear_of(point at, point size, const rect& area, point view) {
    // Edges are half-open, so boxes that only touch do not meet.
    const bool meet =
        at.x < area.right && area.left < at.x + size.x && at.y < area.bottom && area.top < at.y + size.y;
    if (!meet || area.size().x <= 0 || area.size().y <= 0) return at;
    constexpr int gap = 4;
    // The four candidates are above, below, left and right, each leaving 4 pixels; with an area
    // from y 100 to 150 and a box 20 high at y 120, the move up is -44 and down is 34.
    const point moves[] = {{0, area.top - gap - size.y - at.y},
                           {0, area.bottom + gap - at.y},
                           {area.left - gap - size.x - at.x, 0},
                           {area.right + gap - at.x, 0}};
    point best = at;
    int shortest = -1;
    for (const point& m : moves) {
        const point p = at + m;
        const bool inside = p.x >= 0 && p.y >= 0 && p.x + size.x <= view.x && p.y + size.y <= view.y;
        const int length = std::abs(m.x) + std::abs(m.y);
        // Ties keep the earlier candidate in the order above, below, left, right, because the
        // comparison is strict.
        if (inside && (shortest < 0 || length < shortest)) {
            best = p;
            shortest = length;
        }
    }
    return best;
}

point place_clear_of_controls(point at, point size) {
    if (!default_sprite_world) return at;
    const point view = default_sprite_world->size();
    at = place_clear_of(at, size, default_sprite_world->keep_clear_area(), view);
    // A kept place that the box only touches counts as met, so that the two never look joined.
    for (const rect& kept : default_sprite_world->kept_places())
        at = place_clear_of(at, size, rect(kept.left - 1, kept.top - 1, kept.right + 1, kept.bottom + 1),
                            view);
    return at;
}

point clear_of_tool_bar(point at, const rect& extent, point view) {
    if (!default_sprite_world) return at;
    // The extent is made absolute before the test and the offset taken off again, so the caller's
    // anchor moves by the same amount as the box.
    return place_clear_of(at + extent.top_left(), extent.size(), default_sprite_world->keep_clear_area(),
                          view) -
           extent.top_left();
}

std::unique_ptr<offscreen_image> rounded_box(point size, point inset, const rgb_color& fill) {
    auto box = std::make_unique<offscreen_image>();
    box->create_blank(size, 16, key_green);
    // The rectangle runs left, top, right, bottom, so the inset moves only its near corner.
    media::fill_round_rect(*box->pixmap(), {inset.x, inset.y, size.x, size.y}, 16, 16, fill);
    return box;
}

sprite* panel::make_background(const rect& area, point inset) {
    auto* background = new sprite(default_sprite_world);
    background->set_image(rounded_box(area.size(), inset, background_colour_));
    background->set_key_color(key_green);
    background->set_position(area.top_left());
    return background;
}

void panel::set_title_bar(sprite* title, point* anchor) {
    title->set_listener(new title_drag_listener(this, anchor, title->base_position()));
    add(title);
    title_ = title;
    // The close button sits 2 pixels in from the anchor, which is the room close_button_room
    // keeps; it goes straight into sprites_ with a layer one below the panel's.
    auto* button = new image_sprite(default_sprite_world);
    button->set_listener(new close_button_listener(button, this));
    request_linked_image(*button, "wind_tbar_btn");
    button->set_position(*anchor + point(2, 2));
    sprites_.push_back(button);
    button->set_layer(layer_ - 1);
    close_button_ = button;
}

rect room_panel::room() const {
    // While the title is hidden or the panel is closing, it holds no room; otherwise its room is
    // the join of the visible, non-empty sprite bounds.
    if (!title_ || !title_->visible() || closing()) return {};
    rect box;
    bool found = false;
    for (const sprite* s : sprites_) {
        const rect b = s->bounds();
        if (!s->visible() || b.size().x <= 0 || b.size().y <= 0) continue;
        box = found ? box.join(b) : b;
        found = true;
    }
    return box;
}

void room_panel::move_room_by(point by) {
    move_by(by);
    if (anchor_) *anchor_ = *anchor_ + by;
    // The listener's remembered place moves too, so a later view resize starts from where the
    // program put the panel.
    if (auto* drag = title_ ? dynamic_cast<title_drag_listener*>(title_->listener()) : nullptr)
        drag->moved_by(by);
}

void room_panel::show_room() {
    const bool hidden = !title_ || !title_->visible();
    set_visible(true);
    // room_shown runs only on a change from hidden to shown.
    if (hidden) room_shown();
}

void title_drag_listener::on_mouse_down(point where) {
    last_ = where;
}

void title_drag_listener::on_mouse_drag(point where) {
    panel_->move_by(where - last_);
    last_ = where;
    position_ = target()->base_position();
}

void title_drag_listener::on_mouse_up(point) {
    const point unaligned = target()->base_position();
    // The release keeps the top-left corner at least 20 pixels from the right edge and 30 from the
    // bottom.
    const point clamped = rect(0, 0, view_size.x - 20, view_size.y - 30).clamp(unaligned.x, unaligned.y);
    panel_->move_by(clamped - unaligned);
    position_ = clamped;
    placed_.place(clamped, view_size);
    if (anchor_) *anchor_ = clamped;
}

void title_drag_listener::on_view_resized(point new_size, point size_change) {
    // The first sizing of the view reports the whole size as the change.
    if (size_change == new_size) {
        placed_.place(position_, new_size);
        return;
    }
    // A drag's release leaves at least this much of the title bar inside the view.
    const rect grip(0, 0, 20, 30);
    const rect extent = extent_of(panel_->sprites(), position_, grip);
    // The old view size is the new one minus the change, so the kept corner's distance carries
    // over from the old view to the new.
    point to = placed_.follow(extent, grip, new_size - size_change, new_size);
    // Pulled onto the tool bar, it goes beside it: the bar would hide its title and close button.
    to = clear_of_tool_bar(to, extent, new_size);
    panel_->move_by(to - position_);
    position_ = to;
}

void close_button_listener::on_mouse_down(point) {
    // This listener belongs to a sprite of the panel: deleting the panel here would delete it mid-call.
    panel_->destroy_later();
}
