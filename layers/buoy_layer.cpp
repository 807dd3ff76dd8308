/*
 * Builds the buoy layer's map icons from the joined buoy tables, one icon per buoy that has an
 * observation, and tears them down again. A repeating timer asks for an import of the buoy feed,
 * and a finished import rebuilds the icons while the layer is switched on. Loading marks the layer
 * present and starts that timer. Unloading stops the timer, closes the pop-up and removes every
 * icon whose name was recorded at load.
 */
#include "layers/buoy_layer.h"

#include "foundation/db/database.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "imaging/icon_sprite.h"
#include "imaging/map_icons.h"
#include "layers/buoy_popup.h"
#include "layers/listed_layer.h"
#include "layers/point_items.h"
#include "layers/refresh_cycle.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/table_import.h"
#include "store/ui_text.h"

namespace {

// The refresh interval. Rebuilds also use it as their first delay, so a rebuild does not ask for
// another import at once.
constexpr double buoy_period = 1800;

timer buoy_refresh_timer;
std::vector<std::string> buoy_icon_names;

// Runs after an import. It does nothing while the layer is switched off; otherwise it rebuilds
// every icon from the new rows.
void reload_buoys() {
    if (!show_buoys) return;
    buoy::unload_buoys();
    buoy::load_buoys(buoy_period);
}

// Only buoys with a row in buoy_obs appear, because of the join. r is reset after each row, so
// every row starts from default fields.
std::vector<buoy_record> read_buoy_records() {
    std::vector<buoy_record> records;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select buoys.id, lat, lon, title, image from buoys, buoy_obs where buoys.id=buoy_obs.id");
        buoy_record r;
        while (s.fetch(std::tie(r.id, r.latitude, r.longitude, r.title, r.image))) {
            records.push_back(r);
            r = buoy_record();
        }
    });
    return records;
}

// Between load and unload.
bool buoys_loaded = false;

}  // namespace

void buoy_icon_listener::on_hover(bool entered) {
    highlight_target(*this, entered);
}

void buoy_icon_listener::on_mouse_down(point) {
    buoy::show_popup(record_.id);
}

std::string buoy_icon_listener::tooltip() {
    return fill_placeholders("%1%", {utf8_to_cp1252(record_.title)});
}

namespace buoy {

void load_buoys(double first_delay) {
    log_line("buoy::load_buoys()");
    buoys_loaded = true;
    buoy_refresh_timer.set_callback(std::make_unique<function_callback>(request_update));
    buoy_refresh_timer.start(first_delay, buoy_period);
    const std::string picture = image_url("buoy_icon");
    for (const buoy_record& record : read_buoy_records()) {
        // The name is recorded so that unload_buoys removes exactly these icons.
        const std::string name = add_map_icon(lat_lon{record.longitude, record.latitude}, 1.0);
        buoy_icon_names.push_back(name);
        auto* icon = new icon_sprite(default_sprite_world, icon_kind::buoy, completeness_rank(record.id));
        icon->set_listener(new buoy_icon_listener(record));
        icon->request_image(picture, "");
        icon->set_key_color({0, 0, 0});
        add_map_icon_entry(name, icon);
    }
}

void unload_buoys() {
    log_line("buoy::unload_buoys()");
    buoys_loaded = false;
    buoy_refresh_timer.stop();
    close_popup();
    for (const std::string& name : buoy_icon_names)
        remove_map_icon(name);
    buoy_icon_names.clear();
}

void request_update() {
    submit_layer_refresh("buoy_obs", import_buoy_obs, reload_buoys, false);
}

// Example: 6 present gives partial_rank; the no-row count of -1 gives sparse_rank.
int rank_of_present(int present) {
    if (present >= 8) return complete_rank;
    if (present >= 4) return partial_rank;
    return sparse_rank;
}

int completeness_rank(const std::string& id) {
    // Stays -1 when no row is fetched. A value of -999 counts as missing: with wd valid and five
    // of the other seven valid, present is 6 and the rank is 100.
    int present = -1;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select wd, wspd, gst, wvht, baro, atmp, wtmp, dewp from buoy_obs where id=?", id);
        int wd = 0;
        double wspd = 0, gst = 0, wvht = 0, baro = 0, atmp = 0, wtmp = 0, dewp = 0;
        if (!s.fetch(std::tie(wd, wspd, gst, wvht, baro, atmp, wtmp, dewp))) return;
        present = wd != -999;
        for (double v : {wspd, gst, wvht, baro, atmp, wtmp, dewp})
            present += v != -999.0;
    });
    return rank_of_present(present);
}

const std::vector<std::string>& icon_names() {
    return buoy_icon_names;
}

void stop_timer() {
    buoy_refresh_timer.stop();
}

}  // namespace buoy

namespace buoy {

data_layer& layer() {
    class buoy_layer final : public listed_layer {
      public:
        buoy_layer()
            : listed_layer({"buoys", show_buoys, "Loading Ocean Buoys...", 9,
                            tool_bar_switch{3, 3, "buoy_icn", "tool:buoy:hide", "tool:buoy:show"}}) {}
        // With a zero first delay the timer asks for an import at once. The rebuild after that
        // import restarts the timer with the full period.
        void load(layer_load) override { load_buoys(0); }
        void unload() override { unload_buoys(); }
        bool exists() const override { return buoys_loaded; }
        // An open pop-up shows its values in the new units.
        void units_changed() override { refresh_popup(); }
    };
    static buoy_layer layer;
    return layer;
}

}  // namespace buoy
