// Panels: small windows drawn with sprites over the globe, with a title bar the user drags, a close button,
// a rounded background and rows of controls. The position is a point the owner keeps; the panel writes it
// back when a drag ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "imaging/button_listener.h"
#include "imaging/offscreen_image.h"
#include "imaging/popup_corner.h"
#include "imaging/room_holder.h"
#include "imaging/sprite_group.h"
#include "imaging/sprite_row.h"

class sprite;
class title_bar;

class panel : public sprite_group {
  public:
    // The background's rows between the title bar and the first row, so that a row's check box or text
    // does not touch the bar.
    static constexpr int first_row_gap = 3;
    // What the close button takes of the title bar's left end: its place 2 pixels in and the 10 pixels of
    // its picture. The name, centred on the bar, keeps as much free at the right end, so a name wider than
    // every row still shows whole beside the button.
    static constexpr int close_button_room = 2 + 10;

    // No sprites yet; the anchor is the owner's point of the top-left corner.
    panel(std::string name, point* anchor, int layer);

    // The title bar with the name and close button, the background and the rows laid out below, the first
    // row clear of the bar.
    virtual void build(std::vector<sprite_row>& rows);
    // The minimum grown to hold every row with its margins.
    virtual point measure_rows(point minimum, const std::vector<sprite_row>& rows);
    // Moves each row's sprites below the title bar, one row under the other, and adds them in front.
    virtual void place_rows(point origin, std::vector<sprite_row>& rows);
    // A sprite of the rectangle's size holding a rounded rectangle in the background colour from the inset
    // to the far corner, on the transparent green key; placed at the rectangle's top-left corner.
    virtual sprite* make_background(const rect& area, point inset);

    // Makes the sprite the panel's drag handle and adds the close button beside it.
    void set_title_bar(sprite* title, point* anchor);

    point* anchor() const { return anchor_; }
    sprite* title() const { return title_; }
    sprite* close_button() const { return close_button_; }
    void set_background_colour(const rgb_color& c) { background_colour_ = c; }

  protected:
    point* anchor_;
    rgb_color background_colour_{0xFFFF, 0xFFFF, 0xFFFF};
    sprite* title_ = nullptr;
    sprite* close_button_ = nullptr;
};

// A panel the program opens by itself (a legend): it gives way to the pop-ups and to the legends shown before
// it.
class room_panel : public panel, public room_holder {
  public:
    room_panel(std::string name, point* anchor, int layer, room_rank rank = room_rank::legend)
        : panel(std::move(name), anchor, layer), room_holder(rank) {}
    rect room() const override;
    void move_room_by(point by) override;

  protected:
    // Shows the panel; when it was hidden until now, it goes beside the boxes shown before it.
    void show_room();
};

// Where a box of the size put at `at` goes so that it leaves the area free: unchanged when the two do not
// meet; otherwise just past the side of the area that takes the shortest move and keeps the box inside the
// view; unchanged when no such move keeps it inside.
point place_clear_of(point at, point size, const rect& area, point view);
// The same for the sprites that panels keep off in the view's world (the tool bar), so that a panel the
// program places never covers them and takes their clicks, and then for each kept place (the download
// progress bar), which the box does not even touch.
point place_clear_of_controls(point at, point size);
// Where a box covering `extent` relative to `at` goes so that it leaves the tool bar free in a view of the
// size: place_clear_of with the world's kept-clear area.
point clear_of_tool_bar(point at, const rect& extent, point view);

// A box of the size on the green key with a rounded rectangle of the fill colour from the inset to the far
// corner (corners 16 by 16): an inset above or left of the box leaves those corners square.
std::unique_ptr<offscreen_image> rounded_box(point size, point inset, const rgb_color& fill);

// Dragging a panel by its title bar; the release keeps the title inside the view and stores the position.
class title_drag_listener : public sprite_listener {
  public:
    title_drag_listener(panel* owner, point* anchor, point position)
        : position_(position), anchor_(anchor), panel_(owner) {
        placed_.place(position);
    }
    void on_mouse_down(point where) override;
    void on_mouse_drag(point where) override;
    void on_mouse_up(point where) override;
    // Panels keep their distance to the view's corner nearest to where they were made or dropped.
    void on_view_resized(point new_size, point size_change) override;
    point position() const { return position_; }
    // The program moved the panel by the offset; where it was made or dropped stays its remembered place.
    void moved_by(point by) { position_ = position_ + by; }

  private:
    point position_;
    point last_;
    point* anchor_;
    panel* panel_;
    kept_corner placed_;
};

// The close button closes its panel once the press has been handled.
class close_button_listener : public button_listener {
  public:
    close_button_listener(sprite* button, panel* owner) : button_listener(button), panel_(owner) {}
    void on_mouse_down(point where) override;

  private:
    panel* panel_;
};
