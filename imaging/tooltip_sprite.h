// The tooltip over the globe view: after the pointer rests on a sprite with a tooltip text, a yellow tip
// appears just above it (below it at the view's top edge), kept off the sprite, the cursor and the view's
// edges, and goes again after a while.
#pragma once

#include "foundation/timer.h"
#include "imaging/sprite.h"

// Where a tip of the size `own` goes for the sprite at target_at with target_size, the cursor at cursor, in
// a view of the size view.
point tip_position(point target_at, point target_size, point own, point cursor, point view);

class tooltip_sprite : public sprite {
  public:
    explicit tooltip_sprite(sprite_world* world);
    ~tooltip_sprite() override;

    // The view reports the sprite now under the pointer (null for none) and the cursor point.
    void hover_changed(sprite* hovered, point cursor);
    // Shows the tip of the tracked sprite, or hides a shown one.
    void on_timer();
    // The tip goes and stays away while the pointer rests on the same sprite: after a press, which may have
    // changed what the sprite does and so what its tip would say, and before a capture of the view.
    void dismiss();
    // A press on the sprite (null: on none) dismisses the tip; a press made before the pointer's rest on
    // the sprite was noticed counts as that rest, so that no tip comes up after the click either.
    void dismiss_pressed(sprite* pressed);

    void set_hover(bool) override {}
    void mouse_up(point) override {}

    bool shown() const { return shown_; }
    sprite* tracked() const { return tracked_; }
    bool timer_armed() const { return timer_.armed(); }

  private:
    void hide_tip();

    bool shown_ = false;
    sprite* tracked_ = nullptr;
    point cursor_;
    timer timer_;
};
