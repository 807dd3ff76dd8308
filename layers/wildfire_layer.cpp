/*
 * Shows wildfire incidents from the wildfires table as map markers while a wildfire_layer object
 * exists. load_wildfires creates that object, unload_wildfires deletes it, and current_layer
 * points at it in between. Its constructor starts its timer and builds the markers. Each tick
 * submits a refresh whose completion calls reload, and reload replaces all markers only while the
 * layer is loaded and shown. Markers are named map icons, and their names are kept in names_ so
 * remove_markers can take them all away.
 */
#include "layers/wildfire_layer.h"

#include <algorithm>

#include "foundation/db/database.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "imaging/control_colours.h"
#include "imaging/icon_sprite.h"
#include "imaging/map_icons.h"
#include "layers/listed_layer.h"
#include "layers/point_items.h"
#include "layers/refresh_cycle.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/table_import.h"
#include "store/ui_text.h"

namespace {

// Between load and unload.
wildfire_layer* current_layer = nullptr;
constexpr const char* wildfire_link_id = "wildfires";
constexpr double wildfire_period = 600;
}  // namespace

// Times are Julian days. With now = 100, recent is 95, so a row updated at 96 is shown. A row
// updated at 90 is shown only below 100 percent and with an origin of 88 (recent - 7) or later.
bool wildfire_shown(const wildfire_row& row, double now) {
    const double recent = now - 5;
    if (row.updated >= recent) return true;
    return row.perc < 100 && row.origin >= recent - 7;
}

// Linear from 50 at size 0 to 500 at size 5000, then clamped. Size 1000 gives 1000 * 450 / 5000 +
// 50 = 140; size 10000 gives 950, cut to 500; a negative size gives 50.
int wildfire_display_range(int size) {
    double r = static_cast<double>(size) * (500 - 50) / 5000 + 50;
    r = std::clamp(r, 50.0, 500.0);
    return static_cast<int>(r);
}

void wildfire_item::on_hover(bool entered) {
    highlight_target(*this, entered);
}

void wildfire_item::on_mouse_down(point) {
    open_row_page(row_.link);
}

void wildfire_item::on_image_changed() {
    if (target()) target()->set_key_color(text_black);
}

std::string wildfire_item::tooltip() {
    return fill_placeholders(
        "%1% (%2%%%)\nUpdated: %3%",
        {utf8_to_cp1252(row_.title), std::to_string(row_.perc), gmt_date_text(row_.updated)});
}

// Becomes current_layer before building markers; load_wildfires makes none while one exists.
wildfire_layer::wildfire_layer(double first_delay) {
    current_layer = this;
    timer_.set_callback(
        std::make_unique<member_callback<wildfire_layer>>(this, &wildfire_layer::request_update));
    timer_.start(first_delay, wildfire_period);
    build_markers();
}

wildfire_layer::~wildfire_layer() {
    timer_.stop();
    remove_markers();
    current_layer = nullptr;
}

// Completion goes through wildfire::reload rather than this object, so it does nothing if the
// layer was unloaded or hidden meanwhile.
void wildfire_layer::request_update() {
    submit_layer_refresh(
        wildfire_link_id, import_wildfires, [] { wildfire::reload(); }, true);
}

void wildfire_layer::build_markers() {
    std::vector<wildfire_row> rows;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare(
            "select title, link, updated, origin, longitude, latitude, perc, size, personnel from wildfires "
            "order "
            "by updated desc");
        wildfire_row r;
        // Each coordinate comes from its namesake column: the importer stores the feed's elements there.
        while (s.fetch(std::tie(r.title, r.link, r.updated, r.origin, r.longitude, r.latitude, r.perc, r.size,
                                r.personnel)))
            rows.push_back(r);
    });
    // Rows failing wildfire_shown at build time get no marker. Each other row gets its own map
    // icon, named by add_map_icon and remembered for remove_markers.
    const double now = julian_now();
    const std::string url = image_url("wildfire_icon");
    for (const auto& row : rows) {
        if (!wildfire_shown(row, now)) continue;
        const std::string name = add_map_icon(lat_lon{row.longitude, row.latitude}, 1.0);
        names_.push_back(name);
        auto* icon =
            new icon_sprite(default_sprite_world, icon_kind::wildfire, wildfire_display_range(row.size));
        icon->set_listener(new wildfire_item(row));
        icon->request_image(url, "");
        add_map_icon_entry(name, icon);
    }
}

void wildfire_layer::remove_markers() {
    for (const auto& name : names_)
        remove_map_icon(name);
    names_.clear();
}

namespace wildfire {

void load_wildfires(double first_delay) {
    log_line("wildfire::load_wildfires()");
    if (!current_layer) new wildfire_layer(first_delay);
}

void unload_wildfires() {
    log_line("wildfire::unload_wildfires()");
    // The destructor stops the timer, removes the markers and clears current_layer; with no layer
    // loaded this deletes null and does nothing.
    delete current_layer;
}

void reload() {
    if (!current_layer || !show_wildfires) return;
    current_layer->remove_markers();
    current_layer->build_markers();
}

}  // namespace wildfire

namespace wildfire {

wildfire_layer* instance() {
    return current_layer;
}

data_layer& layer() {
    class wildfire_layer_entry final : public listed_layer {
      public:
        wildfire_layer_entry() : listed_layer({"wildfires", show_wildfires, "Loading Wildfires...", 2}) {}
        void load(layer_load) override { load_wildfires(0); }
        void unload() override { unload_wildfires(); }
        // Loaded means only that the object exists.
        bool exists() const override { return current_layer != nullptr; }
    };
    static wildfire_layer_entry layer;
    return layer;
}

}  // namespace wildfire
