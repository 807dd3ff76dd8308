// The webcam layer: every city with webcams gets a webcam entry on its map icon; a click opens the one
// webcam's window, or a floating list of the city's webcams. Display ranges come from the user's city
// setting, else from the city's webcams.
#pragma once

class data_layer;

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sprite_listener.h"
#include "imaging/panel.h"
#include "imaging/sprite.h"

struct webcam_city {
    std::string ccode;
    std::int32_t drange = 0;
};

class webcam_city_listener : public sprite_listener {
  public:
    explicit webcam_city_listener(std::string ccode) : ccode_(std::move(ccode)) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;
    const std::string& ccode() const { return ccode_; }

  private:
    std::string ccode_;
};

class webcam_list_panel : public panel {
  public:
    // Takes the place of the open list panel, which is deleted.
    explicit webcam_list_panel(const std::string& city_name);
    ~webcam_list_panel() override;
};

// A webcam's title drawn as a link; the hover style is blue and underlined.
class webcam_list_item : public sprite {
  public:
    explicit webcam_list_item(std::string text);
    void draw(bool hover);
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

class webcam_item_listener : public sprite_listener {
  public:
    webcam_item_listener(std::string wcode, webcam_list_item* item) : wcode_(std::move(wcode)), item_(item) {}
    void on_hover(bool entered) override;
    void on_mouse_down(point where) override;

  private:
    std::string wcode_;
    webcam_list_item* item_;
};

namespace webcams {
// The open list panel; null while none is open.
webcam_list_panel* list_panel();
// The layer's entry in the data-layer registry.
data_layer& layer();
void load_webcams(double first_delay);
void unload_webcams();
void request_update();
void set_city_icon(const webcam_city& city);
void remove_webcam_city_icon(const std::string& wcode);
void update_webcam_city_icon(const std::string& wcode);
int city_display_range(const std::string& ccode);
void set_city_display_range(const std::string& ccode, int drange);
std::string edit_webcam(const std::string& wcode);
void open_city(const std::string& ccode);
void show_city_list(const std::string& ccode);
const std::vector<std::string>& icon_cities();
// The end of the run (or of a test's loop): the refresh timer stops.
void stop_timer();
}  // namespace webcams
