// The city weather and forecast window: a title strip with a close button and a body image over the globe
// view, onto which the city's name, country and flag, local time, current conditions, sunrise and sunset
// and seven forecast days are drawn. Built from sprites of the default sprite world; UI thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "imaging/button_listener.h"
#include "imaging/place_match.h"
#include "imaging/popup_corner.h"
#include "imaging/room_holder.h"
#include "imaging/sprite.h"
#include "layers/forecast_data.h"
#include "layers/weather_values.h"

class weather_window_body;

// Where the body's parts sit, relative to its origin.
namespace forecast_layout {
inline const point flag{8, 16};
inline const point current_icon{280, 2};
inline const point note{3, 130};
inline const point days[7] = {{12, 80}, {58, 80}, {105, 80}, {149, 80}, {196, 80}, {242, 80}, {288, 80}};
inline const point body_offset{13, 0};
// The current conditions' column (its icon and its text) begins here; the lines left of it end before it.
inline constexpr int conditions_column = 278;
inline const point close_offset{2, 2};
// The whole window as its title strip and body pictures draw it.
inline const point window_size{13 + 340, 140};
}  // namespace forecast_layout

// One text of the body: what is drawn and the rectangle (x, y, width, height) it is drawn into.
struct body_text {
    std::string text;
    rect area;
    int style = 0;  // 0 title, 1 line, 2 forecast
};

// The texts of the body for a city, its observation and forecast rows, at the UTC instant: what redraw
// draws, in drawing order. No city code: no name lines; no rows: no forecast texts; an observation without
// a code: no condition lines. A left-aligned line's box reaches to the next text of its row (or to the
// current conditions' column), so no box overlaps another and a text is cut only where a neighbour begins.
// A country's name too long for its room goes on in the free row below it, broken between words.
std::vector<body_text> body_texts(const std::string& city_code, const observation& current,
                                  const std::vector<forecast_day>& days, double julian_utc);

// The closest-forecast note for a window city and the forecast point whose rows arrived; empty when the
// forecast is the city's own or the point is no city.
std::string closest_forecast_note(const place_match& city, const std::string& forecast_code);

// Dragging the window by its title strip moves all its sprites; the release keeps the strip inside the view.
class title_bar_drag_listener : public sprite_listener {
  public:
    explicit title_bar_drag_listener(class city_weather_window* window) : window_(window) {}
    void set_sprites(std::vector<sprite*> sprites) { sprites_ = std::move(sprites); }
    void on_mouse_down(point where) override;
    void on_mouse_drag(point where) override;
    void on_mouse_up(point where) override;
    void on_image_changed() override;
    void on_view_resized(point new_size, point size_change) override;
    const std::vector<sprite*>& sprites() const { return sprites_; }

  private:
    void move_all(point by);

    std::vector<sprite*> sprites_;
    point last_;
    class city_weather_window* window_;
};

// The window object: the listener of the close button, which owns it.
class city_weather_window : public button_listener, public room_holder {
  public:
    explicit city_weather_window(sprite* close_button);
    ~city_weather_window() override;

    rect room() const override;
    void move_room_by(point by) override;

    void set_place(const place_match& city);
    void set_observation(const observation& current);
    void set_forecasts(std::vector<forecast_day> days);
    void set_open(bool open);
    // Keeps the window position at most 20 pixels short of the view's size and moves the sprites along; a
    // window wholly inside the view it was placed in stays wholly inside the new one. Measured from where it
    // was opened or dropped, so that a small view on the way leaves no trace once the view grows again.
    void view_resized(point new_size, point old_size);
    // The user dropped the window at `at` in a view of the size.
    void dropped(point at, point view) { placed_.place(at, view); }

    void on_mouse_down(point where) override;
    void on_image_changed() override;

    bool is_open() const { return open_; }
    const place_match& city() const { return city_; }
    weather_window_body* body() const { return body_.get(); }
    image_sprite* title_strip() const { return title_.get(); }
    title_bar_drag_listener* drag_listener() const { return drag_; }
    sprite* close_button() const { return sprite_; }

  private:
    // Puts the sprites on their layers: in front of the buoy pop-up or behind it.
    void relayer();

    place_match city_;
    observation observation_;
    std::vector<forecast_day> days_;
    bool open_ = false;
    kept_corner placed_;
    std::unique_ptr<image_sprite> title_;
    title_bar_drag_listener* drag_ = nullptr;  // owned by the title strip
    std::unique_ptr<weather_window_body> body_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The body image sprite keeps the frames it receives as the background the texts are drawn on.
class body_sprite : public image_sprite {
  public:
    body_sprite(sprite_world* world, weather_window_body* owner) : image_sprite(world), owner_(owner) {}
    void set_frames(std::shared_ptr<frame_list> frames) override;

  private:
    weather_window_body* owner_;
};

class weather_window_body {
  public:
    explicit weather_window_body(point origin);
    ~weather_window_body();
    weather_window_body(const weather_window_body&) = delete;
    weather_window_body& operator=(const weather_window_body&) = delete;

    void set_place(const place_match& city);
    void set_observation(const observation& current);
    void set_forecasts(const std::vector<forecast_day>& days);
    // Draws every text onto a fresh copy of the background; nothing until the background has arrived.
    void redraw();
    void set_background(std::shared_ptr<frame_list> frames);

    // Body, flag, current icon, note, then the seven day icons.
    std::vector<sprite*> sprites() const;
    // Puts the body, flag, current icon and day icons on the window's layers (the note keeps its own).
    void relayer();
    sprite* body_image() const { return body_.get(); }
    image_sprite* flag() const { return flag_.get(); }
    image_sprite* current_icon() const { return icon_.get(); }
    sprite* note() const { return note_.get(); }
    image_sprite* day_icon(int i) const { return days_.at(static_cast<std::size_t>(i)).get(); }
    const std::vector<forecast_day>& forecasts() const { return forecasts_; }
    const observation& current() const { return observation_; }
    // The texts drawn by the last redraw.
    const std::vector<body_text>& drawn() const { return drawn_; }
    const std::string& note_text() const { return note_text_; }
    bool note_timer_armed() const { return note_timer_.armed(); }

  private:
    void show_note(const std::string& forecast_code);
    void hide_note();

    place_match city_;
    observation observation_;
    std::vector<forecast_day> forecasts_;
    std::shared_ptr<frame_list> background_;
    std::unique_ptr<body_sprite> body_;
    std::unique_ptr<image_sprite> flag_;
    std::unique_ptr<image_sprite> icon_;
    std::unique_ptr<sprite> note_;
    std::array<std::unique_ptr<image_sprite>, 7> days_;
    std::vector<body_text> drawn_;
    std::string note_text_;
    timer minute_timer_;
    timer note_timer_;
};
