// The buoy pop-up: a small window over the globe with the buoy's name as a link to its page, its photo,
// and its latest observation drawn as text lines over the pop-up's artwork in the user's units. It is
// dragged by its title strip, closed by its button, and keeps its place across views and restarts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "imaging/button_listener.h"
#include "imaging/popup_corner.h"
#include "imaging/room_holder.h"
#include "imaging/sprite.h"

// One observation row; every field is zero until a row is read into it.
struct buoy_observation {
    double jtime = 0;
    int wd = 0;
    float wspd = 0, gst = 0, wvht = 0, baro = 0, atmp = 0, wtmp = 0, dewp = 0, vis = 0;
};

// One text line of the pop-up: where its 60 x 10 box starts in the artwork, and what it says.
struct observation_line {
    point at;
    std::string text;
};

// The nine lines (time, wind, gust, pressure, visibility, air, dew point, water, waves) in the units the
// flag chooses, with the UI texts of the current language.
std::vector<observation_line> buoy_observation_lines(const buoy_observation& o, bool metric_units);

// A line of text that opens a page when pressed and is underlined in blue while hovered.
class link_sprite : public sprite {
  public:
    explicit link_sprite(sprite_world* world);
    void draw(bool hovered);

    std::string text;
    std::string url;
};

// The pop-up's artwork: keeps the frames it was last given and shows a fresh copy of the first, so the
// observation lines are always drawn onto pristine artwork.
class buoy_background_sprite : public image_sprite {
  public:
    explicit buoy_background_sprite(sprite_world* world);
    void set_frames(std::shared_ptr<frame_list> frames) override;
    // A new copy of the kept first frame; null until the artwork has arrived.
    std::unique_ptr<offscreen_image> background_copy() const;
    // Runs each time new artwork has been taken, after its pristine copy is shown.
    void on_artwork(std::function<void()> action) { on_artwork_ = std::move(action); }

  private:
    std::shared_ptr<frame_list> kept_;
    std::function<void()> on_artwork_;
};

class buoy_popup_body {
  public:
    buoy_popup_body(sprite_world* world, point at);
    ~buoy_popup_body();
    buoy_popup_body(const buoy_popup_body&) = delete;
    buoy_popup_body& operator=(const buoy_popup_body&) = delete;

    // Reads the buoy and its observation and draws them.
    void fill(const std::string& id);
    // Draws the lines onto the artwork; before the artwork has come they are kept and drawn on its arrival.
    void draw_observation(const buoy_observation& o);

    std::string buoy_id;
    buoy_background_sprite* background;
    image_sprite* photo;
    link_sprite* title_link;

  private:
    // The observation last asked for, so artwork that comes after the fill still shows it.
    std::optional<buoy_observation> observation_;
};

class buoy_popup;

// Moves the whole pop-up with its title strip; the release keeps the strip inside the view.
class popup_drag_listener : public sprite_listener {
  public:
    popup_drag_listener(sprite* strip, buoy_popup* popup) : title_strip(strip), owner(popup) {}
    void on_mouse_down(point where) override;
    void on_mouse_drag(point where) override;
    void on_mouse_up(point where) override;
    void on_image_changed() override;

    sprite* title_strip;
    std::vector<sprite*> sprites;
    point last_point;
    buoy_popup* owner;
};

// The close button's listener, which owns every other part of the pop-up.
class buoy_popup : public button_listener, public room_holder {
  public:
    explicit buoy_popup(sprite* close_button);
    ~buoy_popup() override;

    rect room() const override;
    void move_room_by(point by) override;

    void on_mouse_down(point where) override;
    void on_image_changed() override;
    void on_view_resized(point new_size, point size_change) override;

    // Places the title strip, the button and a new body at the remembered position and fills it.
    void open();
    std::vector<sprite*> collected_sprites() const;
    // Puts the sprites on their layers: in front of the city weather window or behind it.
    void relayer();

    std::string buoy_id;
    image_sprite* title_strip;
    popup_drag_listener* drag;
    std::unique_ptr<buoy_popup_body> body;
    // Where the pop-up was opened or dropped: a resize keeps it at that place's corner and distance.
    kept_corner placed;
};

namespace buoy {

void show_popup(const std::string& id);
void close_popup();
// Shows the selected buoy again (after a change of units); nothing while no pop-up is open.
void refresh_popup();

// The open pop-up's close button and listener, and the buoy it shows; null and empty while closed.
sprite* popup_sprite();
buoy_popup* popup_instance();
const std::string& selected_id();

}  // namespace buoy
