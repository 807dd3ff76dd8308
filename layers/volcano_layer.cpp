/*
 * Builds one map icon per volcanoes row, scaled by how recent its last activity is. load_volcanoes
 * reads the oldest activity and every row, then builds an activity_scale that make_icon uses to
 * pick each icon's display range and its active or dormant picture. The refresh timer is re-armed
 * on every load and keeps running after unload_volcanoes. Its request_update imports the table
 * again and, if the layer is still shown, unloads and reloads. The layer's registry entry drives
 * load and unload and reports the volcanoes_loaded flag.
 */
#include "layers/volcano_layer.h"

#include <algorithm>
#include <cmath>

#include "foundation/callback.h"
#include "foundation/db/database.h"
#include "foundation/julian.h"
#include "foundation/log.h"
#include "foundation/timer.h"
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

// The refresh period is passed to the timer both as the repeat and as the first delay of a reload
// that follows a refresh.
constexpr double volcano_period = 172800;
// Five years in days: activity since now - 1825 counts as active.
constexpr double active_days = 1825;

std::vector<std::string> icons;
timer& refresh_timer() {
    static timer* t = new timer;  // lives for the run: its refreshes go on while the layer is hidden
    return *t;
}

// Between load and unload; the refresh timer keeps running after an unload.
bool volcanoes_loaded = false;

}  // namespace

activity_scale make_activity_scale(double oldest, double now) {
    activity_scale s;
    s.oldest = oldest;
    s.now = now;
    s.threshold = now - active_days;
    // A zero or negative span gives inverse_span 0, so a dormant volcano's range becomes (2^1 - 1)
    // × 140 = 140 instead of a division by zero.
    s.inverse_span = now > oldest ? 1.0 / (now - oldest) : 0.0;
    return s;
}

bool volcano_is_active(double last_activity, const activity_scale& scale) {
    return last_activity >= scale.threshold;
}

// Active volcanoes go linearly from 140 at the threshold to 950 at now. 0.69314718 is ln 2, so
// dormant ranges are 140 × (2^(1 - age/span) - 1), falling from 140 to 0 at the oldest.
int volcano_display_range(double a, const activity_scale& s) {
    double r;
    if (a >= s.threshold)
        r = (a - s.threshold) / active_days * 810 + 140;
    else
        r = (std::exp(0.69314718 * (1 - (s.now - a) * s.inverse_span)) - 1) * 140;
    if (!(r >= 20)) return 20;  // also a value that is not a number
    // The cap at 1e6 before the cast keeps a huge value within int range; the result is then held
    // to 950.
    return std::min(static_cast<int>(std::min(r, 1e6)), 950);
}

void volcano_item::on_hover(bool entered) {
    highlight_target(*this, entered);
}

void volcano_item::on_mouse_down(point) {
    open_row_page(row_.link);
}

std::string volcano_item::tooltip() {
    // The table's names are UTF-8; the tip draws its own code page.
    return utf8_to_cp1252(tooltip_text());
}

std::string volcano_item::tooltip_text() const {
    std::string country = row_.country;
    // The stored country is the fallback; a matching countries row replaces it with that row's
    // short name.
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select short_name from countries where id=?", std::make_tuple(row_.country));
        std::string short_name;
        if (s.fetch_value(short_name)) country = short_name;
    });
    // The tip is the name alone, the name over the location, the name over the country, or the
    // name over "location, country", depending on which parts are empty.
    if (country.empty())
        return row_.location.empty() ? row_.name : fill_placeholders("%1%\n%2%", {row_.name, row_.location});
    if (row_.location.empty()) return fill_placeholders("%1%\n%2%", {row_.name, country});
    return fill_placeholders("%1%\n%2%, %3%", {row_.name, row_.location, country});
}

namespace volcano {

void load_volcanoes(double first_delay) {
    log_line("volcano::load_volcanoes()");
    volcanoes_loaded = true;
    // Each load re-arms the timer. first_delay is 0 on a plain load and the full period when the
    // reload follows a refresh.
    refresh_timer().set_callback(std::make_unique<function_callback>(&volcano::request_update));
    refresh_timer().start(first_delay, volcano_period);
    const double now = julian_now();
    // If the table is empty this stays five years back, so the scale still spans the active
    // window.
    double oldest = now - active_days;
    std::vector<volcano_row> rows;
    read_tables([&] {
        db::statement first(db::get_connection());
        // Ascending order with limit 1 yields the oldest activity.
        first.prepare("select last_activity from volcanoes order by last_activity asc limit 1");
        double value = 0;
        if (first.fetch_value(value)) oldest = value;
        db::statement s(db::get_connection());
        s.prepare(
            "select name, location, country, link, latitude, longitude, last_activity from volcanoes order "
            "by "
            "last_activity desc");
        volcano_row r;
        while (s.fetch(
            std::tie(r.name, r.location, r.country, r.link, r.latitude, r.longitude, r.last_activity)))
            rows.push_back(r);
    });
    const activity_scale scale = make_activity_scale(oldest, now);
    for (const auto& row : rows)
        make_icon(row, scale);
}

void make_icon(const volcano_row& row, const activity_scale& scale) {
    // The name the registry returns goes into icons; unload removes the icons by these names.
    const std::string name = add_map_icon(lat_lon{row.longitude, row.latitude}, 1.0);
    icons.push_back(name);
    auto* icon = new icon_sprite(default_sprite_world, icon_kind::volcano,
                                 volcano_display_range(row.last_activity, scale));
    icon->set_listener(new volcano_item(row));
    icon->request_image(
        image_url(volcano_is_active(row.last_activity, scale) ? "volcano_active" : "volcano_dormant"), "");
    icon->set_key_color(text_black);
    add_map_icon_entry(name, icon);
}

void unload_volcanoes() {
    log_line("volcano::unload_volcanoes()");
    // The flag drops and the icons go, but the refresh timer is left running.
    volcanoes_loaded = false;
    for (const auto& name : icons)
        remove_map_icon(name);
    icons.clear();
}

void request_update() {
    // The follow-up reloads only while the layer is shown. The period as first delay puts the next
    // refresh a whole period away instead of firing it at once.
    submit_layer_refresh(
        "xvolcanoes", import_volcanoes,
        [] {
            if (!show_volcanoes) return;
            unload_volcanoes();
            load_volcanoes(volcano_period);
        },
        true);
}

const std::vector<std::string>& icon_names() {
    return icons;
}

bool timer_armed() {
    return refresh_timer().armed();
}

}  // namespace volcano

namespace volcano {
void stop_timer() {
    refresh_timer().stop();
}
}  // namespace volcano

namespace volcano {

// Reset unload order 0 and tool-bar row 3, column 1. exists() reports the load flag, not whether
// any icon was made.
data_layer& layer() {
    class volcano_layer final : public listed_layer {
      public:
        volcano_layer()
            : listed_layer({"volcanoes", show_volcanoes, "Loading Volcanoes...", 0,
                            tool_bar_switch{3, 1, "volcano_icn", "tool:volcano:hide", "tool:volcano:show"}}) {
        }
        void load(layer_load) override { load_volcanoes(0); }
        void unload() override { unload_volcanoes(); }
        bool exists() const override { return volcanoes_loaded; }
    };
    static volcano_layer layer;
    return layer;
}

}  // namespace volcano
