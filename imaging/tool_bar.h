// The tool bar over the globe: a movable, collapsible block of sixteen buttons that pick the mouse tool,
// reset the view, switch the display layers and open the settings panel. The data layers' buttons are those
// the registered layers ask for, each in its own place. Every layer button mirrors its setting.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "imaging/button_listener.h"
#include "imaging/popup_corner.h"
#include "imaging/sprite.h"

class setting_toggle;
class toggle_controller;

class tool_bar : public image_sprite {
  public:
    // How often each of the bar's picture downloads is started again after a failure.
    static constexpr int tool_bar_retry_count = 500;

    // Its buttons drive the view of the world it is made in.
    explicit tool_bar(sprite_world* world);
    ~tool_bar() override;

    // Every layer button's picture from its setting; nothing is loaded.
    void sync_buttons();
    // Shows or hides the whole tool bar.
    void set_visible(bool visible);

    // Row-major: row * 4 + column.
    image_sprite* button(int row, int column) const {
        return buttons_[static_cast<std::size_t>(row * 4 + column)].get();
    }
    image_sprite* title() const { return title_.get(); }
    image_sprite* collapse_button() const { return collapse_.get(); }
    // Background, title bar, collapse button and the buttons.
    const std::vector<sprite*>& all_sprites() const { return all_; }
    bool expanded() const;

  private:
    std::unique_ptr<image_sprite> title_;
    std::unique_ptr<image_sprite> collapse_;
    std::array<std::unique_ptr<image_sprite>, 16> buttons_;
    std::vector<sprite*> all_;
    std::vector<setting_toggle*> layer_toggles_;
    std::array<toggle_controller*, 3> mouse_tools_{};
};

// A button that runs an action when pressed.
class action_button_listener : public button_listener {
  public:
    action_button_listener(sprite* button, std::function<void()> action)
        : button_listener(button), action_(std::move(action)) {}
    void on_mouse_down(point) override {
        if (action_) action_();
    }

  private:
    std::function<void()> action_;
};

// Collapses the tool bar to its title bar in the nearest corner of the view, and expands it again.
class collapse_button_listener : public button_listener {
  public:
    // members: the tool bar's sprites without the title bar and this button.
    collapse_button_listener(sprite* button, sprite* title, std::vector<sprite*> members)
        : button_listener(button), title_(title), members_(std::move(members)) {}
    void on_mouse_down(point where) override;
    std::string tooltip() override;
    // Stores the state in the settings and shows, hides and places the sprites.
    void set_expanded(bool expanded);
    bool expanded() const { return expanded_; }
    // Puts the title bar and this button where the state wants them in the view of its current size.
    void place();
    // The bar's background first, then its buttons.
    const std::vector<sprite*>& members() const { return members_; }

  private:
    sprite* title_;
    std::vector<sprite*> members_;
    bool expanded_ = true;
};

// Dragging the tool bar by its title bar, which also expands a collapsed tool bar when clicked. When the
// view changes size the bar keeps its distance to the view's corner nearest to where it was made or dropped.
class tool_bar_drag_listener : public sprite_listener {
  public:
    // `placed`: where the expanded bar's title bar was made.
    tool_bar_drag_listener(collapse_button_listener* collapse, std::vector<sprite*> all, point placed)
        : collapse_(collapse), all_(std::move(all)) {
        placed_.place(placed);
    }
    void on_mouse_down(point where) override;
    void on_mouse_drag(point where) override;
    void on_mouse_up(point where) override;
    void on_image_changed() override;
    void on_view_resized(point new_size, point size_change) override;

  private:
    void move_all(point by);
    // Where the expanded bar's title bar stands: the members keep their places while the bar is collapsed.
    point expanded_place() const;
    // The rectangle the expanded bar covers, relative to its title bar at `origin`.
    rect bar_extent(point origin) const;

    collapse_button_listener* collapse_;
    std::vector<sprite*> all_;
    point last_;
    kept_corner placed_;
};

// Where the title bar of the size stands in the view: at the bar's stored place when the bar is expanded,
// else in the view's corner nearest to that place.
point title_bar_place(bool expanded, point title_size, point view);

// The part of the view the tool bar covers where the settings put it: its title bar and its block of
// buttons when it is expanded, else its title bar alone. Windows that open over the view leave it clear.
rect tool_bar_area(point view);
