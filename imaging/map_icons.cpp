/*
 * Keeps the map icons in a name-ordered registry of owned records and places them on screen.
 * Adding, removing or moving an entry, a label or a position calls refresh, which recomputes the
 * icon's display range, layer, scale and screen point from scratch. The per-frame update touches
 * only sprites whose layer, scale or point changed, and it uses the stored display range. An icon
 * that cannot be placed is hidden and gives up its compositor sprites, which are made again when
 * it shows. City icons take their position from the cities table, and a press on a city label
 * looks the city up there again.
 */
#include "imaging/map_icons.h"

#include <cmath>
#include <cstdio>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "imaging/control_colours.h"
#include "imaging/icon_depth.h"
#include "imaging/place_services.h"

// Written out because members would otherwise be destroyed in reverse declaration order, the label
// before the entries.
map_icon::~map_icon() {
    entries.clear();
    label.reset();
}

std::map<std::string, std::unique_ptr<map_icon>>& map_icons() {
    static std::map<std::string, std::unique_ptr<map_icon>> registry;
    return registry;
}

map_icon* find_map_icon(const std::string& name) {
    auto& registry = map_icons();
    const auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.get();
}

void icon_position(double longitude, double latitude, double radius, double out[3]) {
    // The factor is a float, so degrees become radians at float precision. Latitude 90 gives
    // distance 0 and a height equal to the radius; latitude 0 gives a distance equal to the radius
    // and height 0.
    const float k = static_cast<float>(3.14159265358979323846 / 180.0);
    out[0] = longitude * k;
    out[1] = radius * std::sin((90 - latitude) * k);
    out[2] = radius * std::cos((90 - latitude) * k);
}

namespace {

// The running number of automatic icon names.
int map_icon_counter = 0;

const int label_style_alignment = anchor_left | anchor_right;

text_style label_style() {
    return text_style(1, 9, text_yellow, label_style_alignment);
}

// The view the icon shows in: that of the world its sprites were made in. Without a sprite it shows in none.
const view_services& view_of(const map_icon& icon) {
    if (!icon.entries.empty()) return icon.entries.front()->view();
    return icon.label ? icon.label->view() : no_view();
}

// The icon's place on the view when it is to be shown: range, projection and view all agree.
bool placeable(const map_icon& icon, point& at, double& depth) {
    const view_services& view = view_of(icon);
    // An icon whose widest entry range is below the view's zoom position stays hidden. The depth
    // found by the projection later picks the layer and scale.
    if (icon.display_range < view.zoom_position()) return false;
    int x = 0, y = 0;
    if (!view.vector_to_screen(icon.position[0], icon.position[1], icon.position[2], x, y, depth))
        return false;
    at = {x, y};
    return icon_in_view(at);
}

void arrange(map_icon& icon) {
    // Only one or two entries are aligned; with three or more, the entries keep the alignment they
    // had.
    const auto& e = icon.entries;
    if (e.size() == 1) {
        // A lone entry is also anchored to the bottom unless the icon is labelled.
        const int flags = anchor_left | anchor_right | anchor_top | (icon.labelled ? 0 : anchor_bottom);
        e[0]->align(flags, {0, 0});
        e[0]->on_arranged();
    } else if (e.size() == 2) {
        e[0]->align(anchor_left | anchor_top, {0, 0});
        e[0]->on_arranged();
        e[1]->align(anchor_top, {0, 0});
        e[1]->on_arranged();
    }
}

// A sprite hidden with its icon gave up its compositor sprite; showing it again needs a new one.
void ensure_shown(sprite& s) {
    if (!s.qt_sprite()) s.recreate_qt_sprite();
    s.set_visible(true);
}

void refresh(map_icon& icon) {
    // Recomputed as the largest entry value; an icon without entries gets 0.
    icon.display_range = 0;
    for (const auto& entry : icon.entries)
        icon.display_range = std::max(icon.display_range, entry->value());
    point at;
    double depth = 0;
    if (!placeable(icon, at, depth)) {
        // Hidden icons give up their compositor sprites, however they came to be hidden.
        icon.shown = false;
        for (const auto& entry : icon.entries) {
            entry->set_visible(false);
            entry->dispose_qt_sprite();
        }
        if (icon.label) {
            icon.label->set_visible(false);
            icon.label->dispose_qt_sprite();
        }
        return;
    }
    icon.screen = at;
    icon.layer = layer_for_depth(depth);
    icon.scale = scale_for_depth(depth);
    icon.shown = true;
    // Scale and layer are set before arrange and the position after it, the same order update
    // keeps when the scale changes.
    for (const auto& entry : icon.entries) {
        entry->set_scale(icon.scale);
        entry->set_layer(icon.layer);
        ensure_shown(*entry);
    }
    arrange(icon);
    for (const auto& entry : icon.entries)
        entry->set_position(icon.screen);
    if (icon.label) {
        icon.label->set_position(icon.screen);
        icon.label->set_layer(icon.layer);
        ensure_shown(*icon.label);
    }
}

void set_shown(map_icon& icon, bool shown) {
    // Returns at once when nothing changes, so calling it every frame leaves a steady icon's
    // sprites alone.
    if (shown == icon.shown) return;
    icon.shown = shown;
    for (const auto& entry : icon.entries)
        shown ? entry->recreate_qt_sprite() : entry->dispose_qt_sprite();
    if (icon.label) shown ? icon.label->recreate_qt_sprite() : icon.label->dispose_qt_sprite();
    for (const auto& entry : icon.entries)
        entry->set_visible(shown);
    if (icon.label) icon.label->set_visible(shown);
}

void update(map_icon& icon) {
    point at;
    double depth = 0;
    // Uses the display range stored by refresh or set_map_icon_entry_range, not the entries'
    // current values.
    if (!placeable(icon, at, depth)) {
        if (icon.shown) set_shown(icon, false);
        return;
    }
    const int layer = layer_for_depth(depth);
    if (layer != icon.layer) {
        icon.layer = layer;
        for (const auto& entry : icon.entries)
            entry->set_layer(layer);
        if (icon.label) icon.label->set_layer(layer);
    }
    const float scale = scale_for_depth(depth);
    if (scale != icon.scale) {
        icon.scale = scale;
        for (const auto& entry : icon.entries)
            entry->set_scale(scale);
        arrange(icon);
    }
    if (at != icon.screen) {
        icon.screen = at;
        for (const auto& entry : icon.entries)
            entry->set_position(at);
        if (icon.label) icon.label->set_position(at);
    }
    // Shows an icon that refresh or an earlier frame hid, and makes its compositor sprites again.
    set_shown(icon, true);
}

void make_label(map_icon& icon, bool force) {
    // Only labelled icons get a city label; without force, an existing label is kept.
    if (!icon.labelled || (!force && icon.label)) return;
    // Dropped before the lookup, so a city without label text is left with no label.
    icon.label.reset();
    std::string text;
    double latitude = 0, longitude = 0;
    if (!places().city_label(icon.name, icon.label_code, text, latitude, longitude)) return;
    auto label = std::make_unique<sprite>(default_sprite_world);
    label->set_listener(new city_label_listener(icon.name));
    label->set_text(text, label_style(), true);
    label->align(anchor_left | anchor_right, {0, 0});
    icon.label = std::move(label);
}

map_icon* insert_icon(const std::string& name, double longitude, double latitude, double radius,
                      bool labelled) {
    auto icon = std::make_unique<map_icon>();
    icon->name = name;
    icon->radius = radius;
    icon->labelled = labelled;
    icon_position(longitude, latitude, radius, icon->position);
    // The label code is the nearest observation point within 1000000.0 of the position.
    icon->label_code = places().nearest_observation(longitude, latitude, 1000000.0);
    map_icon* made = icon.get();
    // An icon already registered under the name is replaced and destroyed along with its sprites.
    map_icons()[name] = std::move(icon);
    return made;
}

// The city's latitude and longitude from its row; false without a row. Database errors propagate.
bool city_position(const std::string& code, float& latitude, float& longitude) {
    db::statement s(db::get_connection());
    s.prepare("select latitude, longitude from cities where ccode=?", code);
    return s.fetch(std::tie(latitude, longitude));
}

}  // namespace

void set_map_icon_counter(int value) {
    map_icon_counter = value;
}

std::string add_map_icon(const lat_lon& position, double radius) {
    // Formatted without a stream: layers name thousands of icons at a time.
    char name[16];
    // Pre-incremented: from 0 the first name is l00001, after set_map_icon_counter(41) the next is
    // l00042, and 123456 gives l123456, which still fits the buffer.
    std::snprintf(name, sizeof name, "l%05d", ++map_icon_counter);
    insert_icon(name, position.first, position.second, radius, false);
    return name;
}

namespace {

// True when the icon has no entry of the kind.
bool lacks_entry(const map_icon& icon, icon_kind kind) {
    for (const auto& entry : icon.entries)
        if (entry->kind() == kind) return false;
    return true;
}

}  // namespace

bool add_city_icon(const std::string& city_code, icon_kind kind) {
    try {
        // An existing icon is not touched; the answer only says whether it still lacks an entry of
        // the kind.
        if (const map_icon* icon = find_map_icon(city_code)) return lacks_entry(*icon, kind);
        float latitude = 0, longitude = 0;
        if (!city_position(city_code, latitude, longitude)) return false;
        insert_icon(city_code, longitude, latitude, 1.0, true);
        return true;
    } catch (const db::db_error& e) {
        report_error(e.what());
        return false;
    }
}

bool add_city_icon(const std::string& city_code, icon_kind kind, float latitude, float longitude) {
    if (const map_icon* icon = find_map_icon(city_code)) return lacks_entry(*icon, kind);
    insert_icon(city_code, longitude, latitude, 1.0, true);
    return true;
}

void add_map_icon_entry(const std::string& name, icon_sprite* entry) {
    map_icon* icon = find_map_icon(name);
    if (!icon || !entry) return;
    auto& entries = icon->entries;
    // Only the first entry of the same kind is erased, which destroys its sprite, before the new
    // entry is appended.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if ((*it)->kind() == entry->kind()) {
            entries.erase(it);
            break;
        }
    entries.emplace_back(entry);
    // The label is forced, so a labelled icon shows its city label again even after
    // set_map_icon_text replaced it.
    make_label(*icon, true);
    refresh(*icon);
}

void remove_map_icon_entry(const std::string& name, icon_kind kind) {
    map_icon* icon = find_map_icon(name);
    if (!icon) return;
    auto& entries = icon->entries;
    // When no entry has the kind, nothing is removed, yet the label and placement are still
    // redone, and an icon that already had no entries is still erased.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if ((*it)->kind() == kind) {
            entries.erase(it);
            break;
        }
    make_label(*icon, true);
    refresh(*icon);
    if (entries.empty()) map_icons().erase(name);
}

void remove_map_icon(const std::string& name) {
    map_icons().erase(name);
}

void set_map_icon_entry_range(const std::string& name, icon_kind kind, int range) {
    map_icon* icon = find_map_icon(name);
    if (!icon) return;
    for (const auto& entry : icon->entries)
        if (entry->kind() == kind) {
            entry->set_value(range);
            break;
        }
    icon->display_range = 0;
    for (const auto& entry : icon->entries)
        icon->display_range = std::max(icon->display_range, entry->value());
    // Calls update rather than refresh because only the range changed, so only visibility and
    // placement need checking.
    update(*icon);
}

void move_map_icon(const std::string& name, const lat_lon& position) {
    map_icon* icon = find_map_icon(name);
    if (!icon) return;
    // The icon keeps the radius it was made with.
    icon_position(position.first, position.second, icon->radius, icon->position);
    refresh(*icon);
}

sprite* set_map_icon_text(const std::string& name, const std::string& text, point offset) {
    map_icon* icon = find_map_icon(name);
    if (!icon) return nullptr;
    icon->label.reset();
    // The text has no listener, so a press on it selects no city. For a labelled icon, the next
    // entry change or rebuild replaces it with the city label.
    auto label = std::make_unique<sprite>(default_sprite_world);
    label->set_text(text, label_style(), true);
    label->align(anchor_left | anchor_right, offset);
    icon->label = std::move(label);
    refresh(*icon);
    return icon->label.get();
}

void update_map_icons() {
    for (auto& [name, icon] : map_icons())
        update(*icon);
}

void rebuild_map_icons() {
    for (auto& [name, icon] : map_icons()) {
        make_label(*icon, true);
        refresh(*icon);
    }
}

void city_label_listener::on_mouse_down(point) {
    try {
        float latitude = 0, longitude = 0;
        if (!city_position(city_, latitude, longitude)) return;
        place_match city;
        // The code is cut short to fit its buffer.
        std::snprintf(city.code, sizeof city.code, "%s", city_.c_str());
        const double rad = 3.14159265358979323846 / 180.0;
        // The unit vector is built in the form the nearest-place search uses: latitude 0 and
        // longitude 90 give (0, 0, 1).
        city.x = std::cos(latitude * rad) * std::cos(longitude * rad);
        city.y = std::sin(latitude * rad);
        city.z = std::cos(latitude * rad) * std::sin(longitude * rad);
        places().select_city(city);
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
}
