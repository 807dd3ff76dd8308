// The registry of map icons: places on the globe that carry the symbols of the point layers (one entry per
// layer kind) and, for cities, a label. Every composed frame places them for the camera of the view whose
// world holds their sprites; an icon shows only while its widest display range reaches that view's zoom
// position and its point projects into the view.
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math.h"
#include "imaging/icon_sprite.h"

struct map_icon {
    std::string name;
    // The nearest observation point, for the temperature in a city's label.
    std::string label_code;
    // Longitude in radians, distance from the polar axis, height along it: what the projection takes.
    double position[3] = {0, 0, 0};
    double radius = 1.0;
    point screen;
    bool shown = false;
    bool labelled = false;
    int layer = 0;
    int display_range = 0;
    float scale = 1.0f;
    std::vector<std::unique_ptr<icon_sprite>> entries;
    std::unique_ptr<sprite> label;

    map_icon() = default;
    // Entries first, then the label.
    ~map_icon();
    map_icon(const map_icon&) = delete;
    map_icon& operator=(const map_icon&) = delete;
};

// Keyed by name, in name order.
std::map<std::string, std::unique_ptr<map_icon>>& map_icons();
map_icon* find_map_icon(const std::string& name);
// Sets the running number of automatic names: the next name takes value + 1.
void set_map_icon_counter(int value);

// The projection form of a position (longitude first, then latitude, in degrees) at a radius.
void icon_position(double longitude, double latitude, double radius, double out[3]);

// A new unlabelled icon named "l" and the next counter value (at least five digits); hidden until it has an
// entry. The position holds the longitude first, then the latitude.
std::string add_map_icon(const lat_lon& position, double radius);
// The icon of the city, made from its row of the cities table when missing: true when it now lacks an
// entry of the kind, false when it has one, or the city is unknown, or the database fails.
bool add_city_icon(const std::string& city_code, icon_kind kind);
// The same for a caller that has just read the city's row: a missing icon is made at that position.
bool add_city_icon(const std::string& city_code, icon_kind kind, float latitude, float longitude);
// Takes the sprite in place of an entry of the same kind; nothing (the sprite is not taken) for an unknown
// name.
void add_map_icon_entry(const std::string& name, icon_sprite* entry);
// The icon goes with its last entry.
void remove_map_icon_entry(const std::string& name, icon_kind kind);
void remove_map_icon(const std::string& name);
void set_map_icon_entry_range(const std::string& name, icon_kind kind, int range);
void move_map_icon(const std::string& name, const lat_lon& position);
// A yellow outlined text sprite centred below the point and moved by the offset, in place of the label.
sprite* set_map_icon_text(const std::string& name, const std::string& text, point offset);
// Every frame: places every icon for the current camera, touching sprites only where something changed.
void update_map_icons();
// Labels made again and icons placed again after a change of the settings they show.
void rebuild_map_icons();

// A press on a city label makes that city the weather layer's current city.
class city_label_listener : public sprite_listener {
  public:
    explicit city_label_listener(std::string city) : city_(std::move(city)) {}
    void on_mouse_down(point where) override;

  private:
    std::string city_;
};
