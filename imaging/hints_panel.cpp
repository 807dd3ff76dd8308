/*
 * Builds a timed hint panel and the anchor placement it uses. The constructor measures the text
 * and sizes a card from it. It places the panel by the anchor flags, clear of other controls, then
 * adds a title bar, the card sprite, and a row with a check box bound to the show-notes setting
 * plus its label. A non-zero duration arms a timer whose callback stops it and schedules the
 * panel's destruction.
 */
#include "imaging/hints_panel.h"

#include <algorithm>

#include "imaging/checkbox_sprite.h"
#include "imaging/control_colours.h"
#include "imaging/linked_image.h"
#include "imaging/setting_toggle.h"
#include "imaging/title_bar.h"
#include "platform/media/graphics_port.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

namespace {
const rgb_color pale_yellow{0xFFFF, 0xFFFF, 0xBFFF};

int place_axis(int view, int box, bool first, bool second) {
    // Both flags centre, the second alone pins the box to the far edge, and otherwise it sits at
    // the near edge. For a view of 640 and a box of 200, centring gives 220 and pinning right
    // gives 440.
    if (first && second) return (view - box) / 2;
    if (second) return view - box;
    return 0;
}
}  // namespace

point place_by_anchor(point view, point box, int flags, point offset) {
    return point(place_axis(view.x, box.x, flags & anchor_left, flags & anchor_right),
                 place_axis(view.y, box.y, flags & anchor_top, flags & anchor_bottom)) +
           offset;
}

hints_panel::hints_panel(const std::string& text, double seconds, int flags, point offset)
    : panel(text, &position_, 30) {
    text_style hint_style(1, 9, text_black, 0);
    const point measured = hint_style.measure(text);
    // The text gets at least 26 pixels of height, plus 42 for the title and the check box row; a
    // text 12 high gives 68.
    const int h = std::max(measured.y, 26) + 42;
    const int w = measured.x;
    const point view = default_sprite_world ? default_sprite_world->size() : point();
    // The space kept clear includes 14-pixel margins on both sides of the text width, while the
    // anchored box uses the text width alone.
    position_ = place_clear_of_controls(place_by_anchor(view, {w, h}, flags, offset), {14 + w + 14, h});

    auto* bar = new title_bar("", {14, h}, false);
    bar->set_position(position_);
    set_title_bar(bar, &position_);

    auto card = rounded_box({w + 14, h}, {-16, 0}, pale_yellow);
    {
        port_guard guard(*card);
        text_style title_style(1, 10, text_black, 0);
        title_style.face = media::face_bold;
        title_style.draw(ui_text("hints:title"), card->size(), {0, 0});
        hint_style.draw(text, card->size() - point(20, 28), {10, 16});
    }
    auto* body = new sprite(default_sprite_world);
    body->set_image(std::move(card));
    body->set_key_color(key_green);
    body->set_position(position_ + point(14, 0));
    add(body);

    auto* box = new image_sprite(default_sprite_world);
    box->set_listener(new setting_toggle(box, show_notes, key_white));
    request_linked_image(*box, "checkbox_icn");
    auto* label = new checkbox_sprite(ui_text("hints:show"), box, 9);
    label->set_position({16, 2});
    std::vector<sprite_row> rows(1);
    rows[0].add(box);
    rows[0].add(label);
    rows[0].size = {box->size().x + label->size().x + 4, 17};
    // The row's offset follows h, so the check box keeps its distance from the bottom whatever the
    // text's height.
    rows[0].move_by({12, h - 32});
    place_rows(position_, rows);

    // Zero seconds arms nothing, and the panel stays open.
    if (seconds != 0) {
        timer_.set_callback(std::make_unique<member_callback<hints_panel>>(this, &hints_panel::on_timer));
        timer_.start(seconds, 1.0);
    }
}

hints_panel::~hints_panel() {
    timer_.stop();
}

void hints_panel::on_timer() {
    // Stopped first so no further tick arrives before the panel goes.
    timer_.stop();
    // The timer that is running this call belongs to the panel.
    destroy_later();
}
