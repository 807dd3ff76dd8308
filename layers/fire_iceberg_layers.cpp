/*
 * Runs the fire and iceberg layers: loading sets a flag, asks for the layer's data package and
 * turns on its overlay bit, and unloading clears both. Icebergs also get one map icon per iceberg
 * id, built from that id's newest row in table icebergs within the report window. The icons' names
 * are kept so unloading can remove each one. When a fresh iceberg package arrives while the layer
 * is shown, the icons are rebuilt from the new rows.
 */
#include "layers/fire_iceberg_layers.h"

#include <cstdio>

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
// Rows older than this many days before now are left out when the icons are built.
constexpr double report_window_days = 1825;
std::vector<std::string> iceberg_icons;
// Between load and unload.
bool fires_loaded = false;
bool icebergs_loaded = false;

}  // namespace

std::string iceberg_date_text(double julian_day) {
    int year, month, day, hour, minute, second, weekday;
    julian_to_date(julian_day, year, month, day, hour, minute, second, weekday);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

int iceberg_display_range(const iceberg_row& row) {
    // The value passed to icon_sprite as the icon's range: the larger one for rows that have an
    // image link.
    return row.image_link.empty() ? 150 : 950;
}

void iceberg_item::on_hover(bool entered) {
    // Only icebergs with an image link react to hover and clicks.
    if (!row_.image_link.empty()) highlight_target(*this, entered);
}

void iceberg_item::on_mouse_down(point) {
    // The page is the "iceberg_link" base with the row's image link appended.
    if (!row_.image_link.empty()) open_row_page(get_link("iceberg_link") + row_.image_link);
}

std::string iceberg_item::tooltip() {
    // The placeholders take, in order, the id, the size, the "button:update" text and the row's
    // date as "YYYY-MM-DD".
    return fill_placeholders("%1% size(km): %2%\n%3%: %4%",
                             {row_.id, row_.size, ui_text("button:update"), iceberg_date_text(row_.jtime)});
}

namespace fire {

void load_fires() {
    log_line("fire::load_fires()");
    fires_loaded = true;
    request_update();
    switch_layer_overlay(overlay_bit, true);
}

void unload_fires() {
    log_line("fire::unload_fires()");
    fires_loaded = false;
    switch_layer_overlay(overlay_bit, false);
}

void request_update() {
    // After the fire package is imported, the overlay is refreshed only while the layer is
    // switched on.
    submit_layer_refresh(
        "fire_obs", import_fires,
        [] {
            if (show_fires) refresh_layer_overlay();
        },
        false);
}

}  // namespace fire

namespace iceberg {

void load_icebergs() {
    log_line("iceberg::load_icebergs()");
    icebergs_loaded = true;
    request_update();
    switch_layer_overlay(overlay_bit, true);
    // The cutoff is a Julian day, so subtracting days from now selects the report window.
    const double cutoff = julian_now() - report_window_days;
    std::vector<iceberg_row> rows;
    read_tables([&] {
        db::statement ids(db::get_connection());
        ids.prepare("select distinct id from icebergs");
        std::string id;
        // For each distinct id, the rows in the window are ordered newest first and only the first
        // is fetched. An id with no row in the window gets no icon.
        while (ids.fetch_value(id)) {
            db::statement latest(db::get_connection());
            latest.prepare(
                "select jtime, lat, lon, size, image_link from icebergs where id=? and jtime>=? order by "
                "jtime desc",
                std::make_tuple(id, cutoff));
            iceberg_row r;
            r.id = id;
            if (latest.fetch(std::tie(r.jtime, r.latitude, r.longitude, r.size, r.image_link)))
                rows.push_back(r);
        }
    });
    // Icons are made after the reads finish.
    for (const auto& row : rows)
        make_icon(row);
}

void make_icon(const iceberg_row& row) {
    const std::string name = add_map_icon(lat_lon{row.longitude, row.latitude}, 1.0);
    // The name is kept so unload_icebergs can remove this icon.
    iceberg_icons.push_back(name);
    auto* icon = new icon_sprite(default_sprite_world, icon_kind::iceberg, iceberg_display_range(row));
    icon->set_listener(new iceberg_item(row));
    icon->request_image(image_url("iceberg_icon"), "");
    icon->set_key_color(text_black);
    add_map_icon_entry(name, icon);
}

void unload_icebergs() {
    log_line("iceberg::unload_icebergs()");
    icebergs_loaded = false;
    switch_layer_overlay(overlay_bit, false);
    for (const auto& name : iceberg_icons)
        remove_map_icon(name);
    iceberg_icons.clear();
}

void request_update() {
    submit_layer_refresh(
        "icebergs", import_icebergs,
        [] {
            if (!show_icebergs) return;
            // The old icons are dropped before new ones are built from the freshly imported rows.
            unload_icebergs();
            load_icebergs();
            refresh_layer_overlay();
        },
        true);
}

const std::vector<std::string>& icon_names() {
    return iceberg_icons;
}

}  // namespace iceberg

namespace fire {

data_layer& layer() {
    // Switched in the settings panel; a database reset leaves it loaded, and its load after the reset only
    // asks for the feed and sets the overlay bit again.
    class fire_layer final : public listed_layer {
      public:
        fire_layer()
            : listed_layer(
                  {"fires", show_fires, "Loading Fires...", -1, std::nullopt, nullptr, "tool:fire:show"}) {}
        void load(layer_load) override { load_fires(); }
        void unload() override { unload_fires(); }
        bool exists() const override { return fires_loaded; }
    };
    static fire_layer layer;
    return layer;
}

}  // namespace fire

namespace iceberg {

data_layer& layer() {
    class iceberg_layer final : public listed_layer {
      public:
        iceberg_layer()
            : listed_layer({"icebergs", show_icebergs, "Loading Icebergs...", 8,
                            tool_bar_switch{3, 2, "iceberg_icn", "tool:iceberg:hide", "tool:iceberg:show"}}) {
        }
        void load(layer_load) override { load_icebergs(); }
        void unload() override { unload_icebergs(); }
        bool exists() const override { return icebergs_loaded; }
    };
    static iceberg_layer layer;
    return layer;
}

}  // namespace iceberg
