/*
 * Keeps one webcam entry on the map icon of each city that has webcams. Its display range comes
 * from the city's row in webcam_settings, or else from the largest drange of the city's webcams.
 * load_webcams reads the cities and calls set_city_icon for each; that records the city code in
 * webcam_icons so unload_webcams can remove exactly those entries. A shared timer calls
 * request_update, and the finished refresh unloads and reloads the layer if it is shown. A click
 * on a city opens its only webcam directly or builds a webcam_list_panel of titled items, and
 * open_list_panel tracks the single such panel.
 */
#include "layers/webcam_layer.h"

#include <algorithm>

#include "foundation/callback.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "imaging/control_colours.h"
#include "imaging/icon_sprite.h"
#include "imaging/map_icons.h"
#include "imaging/text_style.h"
#include "layers/listed_layer.h"
#include "layers/point_items.h"
#include "layers/refresh_cycle.h"
#include "layers/services.h"
#include "platform/media/graphics_port.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/table_import.h"
#include "store/ui_text.h"

namespace {

// The single open list panel: each new webcam_list_panel deletes the previous one and takes its
// place, and a panel's destructor clears this only while it is still the one stored.
webcam_list_panel* open_list_panel = nullptr;

// The refresh timer's repeat period, also used as the first delay when a refresh reloads the
// layer.
constexpr double webcam_period = 172800;
const rgb_color list_background{0xFFFF, 0xFFFF, 58981};
// City codes that set_city_icon gave an icon entry, so unload_webcams removes exactly those and
// set_city_icon can tell a new city from one already shown.
std::vector<std::string> webcam_icons;

timer& webcam_refresh_timer() {
    static timer* t = new timer;  // lives for the run: the data go on being refreshed while hidden
    return *t;
}

// The city's own setting when it has one.
bool city_setting(const std::string& ccode, int& drange) {
    // Returns whether the city has a row in webcam_settings; callers use drange only when it does.
    db::statement s(db::get_connection());
    s.prepare("select drange from webcam_settings where ccode=?", std::make_tuple(ccode));
    return s.fetch_value(drange);
}

// Fallback range, the largest among the city's webcams; the initial 0 is what comes back when no
// value is fetched.
int largest_webcam_range(const std::string& ccode) {
    db::statement s(db::get_connection());
    s.prepare("select max(drange) from webcams where ccode=?", std::make_tuple(ccode));
    int drange = 0;
    s.fetch_value(drange);
    return drange;
}

// Between load and unload; the refresh timer keeps running after an unload.
bool webcams_loaded = false;

}  // namespace

void webcam_city_listener::on_hover(bool entered) {
    highlight_target(*this, entered);
}

// A click on a city icon defers to open_city, which picks the single webcam or shows the list.
void webcam_city_listener::on_mouse_down(point) {
    webcams::open_city(ccode_);
}

// Deleting the previous panel runs its destructor, which nulls open_list_panel, before this panel
// is stored.
webcam_list_panel::webcam_list_panel(const std::string& city_name)
    : panel(city_name, &wcmenu_window_pos, 40) {
    set_background_colour(list_background);
    delete open_list_panel;
    open_list_panel = this;
}

webcam_list_panel::~webcam_list_panel() {
    if (open_list_panel == this) open_list_panel = nullptr;
}

webcam_list_item::webcam_list_item(std::string text) : sprite(default_sprite_world), text_(std::move(text)) {
    draw(false);
}

// Measures the text on a throwaway canvas with a 2-by-1 margin, scoped so it is gone before
// drawing. The blank image is filled with key_white and that colour is then set as key, so only
// the text shows.
void webcam_list_item::draw(bool hover) {
    text_style style(1, 9, hover ? rgb_color{0, 0, 0xFFFF} : text_black, 0);
    if (hover) style.face = media::face_underline;
    auto image = std::make_unique<offscreen_image>();
    {
        auto canvas = style.new_canvas(text_, 16, {2, 1});
        image->create_blank(canvas->size(), 16, key_white);
    }
    {
        port_guard guard(*image);
        style.draw(text_, image->size(), {1, 1});
    }
    set_image(std::move(image));
    set_key_color(key_white);
}

// item_ may be null; hover then redraws nothing.
void webcam_item_listener::on_hover(bool entered) {
    if (item_) item_->draw(entered);
}

void webcam_item_listener::on_mouse_down(point) {
    layer_calls().open_webcam_window(wcode_);
}

namespace webcams {

// Each load restarts the timer with first_delay before its first tick. Cities are gathered inside
// read_tables, and their icons are made only after it returns. A city without a webcam_settings
// row takes its webcams' largest range.
void load_webcams(double first_delay) {
    log_line("webcams::load_webcams()");
    webcams_loaded = true;
    webcam_refresh_timer().set_callback(std::make_unique<function_callback>(&webcams::request_update));
    webcam_refresh_timer().start(first_delay, webcam_period);
    std::vector<webcam_city> cities;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select distinct ccode from webcams");
        std::string ccode;
        while (s.fetch_value(ccode)) {
            webcam_city city{ccode, 0};
            int drange = 0;
            city.drange = city_setting(ccode, drange) ? drange : largest_webcam_range(ccode);
            cities.push_back(city);
        }
    });
    for (const auto& city : cities)
        set_city_icon(city);
}

// Removes only the entries listed in webcam_icons, then the open list panel, whose destructor
// clears open_list_panel; the refresh timer keeps running.
void unload_webcams() {
    log_line("webcams::unload_webcams()");
    webcams_loaded = false;
    for (const auto& ccode : webcam_icons)
        remove_map_icon_entry(ccode, icon_kind::webcam_city);
    webcam_icons.clear();
    delete open_list_panel;
}

// After the import, the layer reloads only if shown, passing webcam_period as first delay so the
// restarted timer's next tick lies a full period ahead.
void request_update() {
    submit_layer_refresh(
        "webcams", import_webcams,
        [] {
            if (!show_webcams) return;
            unload_webcams();
            load_webcams(webcam_period);
        },
        false);
}

// A range below 1 removes the city's entry and its webcam_icons record. A city already recorded,
// or one for which add_city_icon fails, only has its entry's range set. Otherwise a new icon
// sprite with a city listener is made and the city is recorded.
void set_city_icon(const webcam_city& city) {
    const std::string& ccode = city.ccode;
    if (city.drange < 1) {
        remove_map_icon_entry(ccode, icon_kind::webcam_city);
        webcam_icons.erase(std::remove(webcam_icons.begin(), webcam_icons.end(), ccode), webcam_icons.end());
        return;
    }
    const bool listed = std::find(webcam_icons.begin(), webcam_icons.end(), ccode) != webcam_icons.end();
    if (listed || !add_city_icon(ccode, icon_kind::webcam_city)) {
        set_map_icon_entry_range(ccode, icon_kind::webcam_city, city.drange);
        return;
    }
    webcam_icons.push_back(ccode);
    auto* icon = new icon_sprite(default_sprite_world, icon_kind::webcam_city, city.drange);
    icon->set_listener(new webcam_city_listener(ccode));
    icon->request_image(image_url("webcam_icon"), "");
    icon->set_key_color(text_black);
    add_map_icon_entry(ccode, icon);
}

// Looks up the webcam's city and passes range 0, which removes the webcam entry of the whole city,
// not just of this webcam.
void remove_webcam_city_icon(const std::string& wcode) {
    std::string ccode;
    bool found = false;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select ccode from webcams where wcode=?", std::make_tuple(wcode));
        found = s.fetch_value(ccode);
    });
    if (found) set_city_icon({ccode, 0});
}

// The range starts as this webcam's own drange, and the city's setting replaces it when one
// exists.
void update_webcam_city_icon(const std::string& wcode) {
    webcam_city city;
    bool found = false;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select ccode, drange from webcams where wcode=?", std::make_tuple(wcode));
        found = s.fetch(std::tie(city.ccode, city.drange));
        int setting = 0;
        if (found && city_setting(city.ccode, setting)) city.drange = setting;
    });
    if (found) set_city_icon(city);
}

int city_display_range(const std::string& ccode) {
    int drange = 0;
    read_tables([&] {
        if (!city_setting(ccode, drange)) drange = largest_webcam_range(ccode);
    });
    return drange;
}

// Delete then insert in one transaction, so a range of 0 or less leaves no setting row and later
// reads take the range from the city's webcams. On a db_error the transaction is rolled back and
// reported, but the icon is still set to drange.
void set_city_display_range(const std::string& ccode, int drange) {
    auto& c = db::get_connection();
    try {
        c.begin();
        c.execute("delete from webcam_settings where ccode=?", std::make_tuple(ccode));
        if (drange > 0)
            c.execute("insert into webcam_settings (ccode, drange) VALUES(?, ?)",
                      std::make_tuple(ccode, drange));
        c.commit();
    } catch (const db::db_error& e) {
        c.rollback();
        report_error(e.what());
    }
    set_city_icon({ccode, drange});
}

std::string edit_webcam(const std::string& wcode) {
    return layer_calls().run_edit_webcam(wcode);
}

// Exactly one webcam opens its window directly, if its code was read; any other count, 0 included,
// goes to the city's list.
void open_city(const std::string& ccode) {
    int count = 0;
    std::string wcode;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select count(*) from webcams where ccode=?", std::make_tuple(ccode));
        s.fetch_value(count);
        if (count == 1) {
            db::statement w(db::get_connection());
            w.prepare("select wcode from webcams where ccode=?", std::make_tuple(ccode));
            w.fetch_value(wcode);
        }
    });
    if (count == 1) {
        if (!wcode.empty()) layer_calls().open_webcam_window(wcode);
        return;
    }
    show_city_list(ccode);
}

// Returns without a panel when the city has no row in cities. Otherwise each webcam of the city,
// ordered by title, becomes a row of one item, with a listener that holds the webcam code and the
// item for hover redraws.
void show_city_list(const std::string& ccode) {
    std::string name;
    bool found = false;
    std::vector<std::pair<std::string, std::string>> webcams_of_city;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select name from cities where ccode=?", std::make_tuple(ccode));
        found = s.fetch_value(name);
        if (!found) return;
        db::statement w(db::get_connection());
        w.prepare("select title, wcode from webcams where ccode=? order by title", std::make_tuple(ccode));
        std::string title, wcode;
        while (w.fetch(std::tie(title, wcode)))
            webcams_of_city.emplace_back(title, wcode);
    });
    if (!found) return;
    std::vector<sprite_row> rows;
    for (const auto& [title, wcode] : webcams_of_city) {
        auto* item = new webcam_list_item(utf8_to_cp1252(title));
        item->set_listener(new webcam_item_listener(wcode, item));
        sprite_row row;
        row.size = item->size();
        row.add(item);
        rows.push_back(row);
    }
    auto* list = new webcam_list_panel(utf8_to_cp1252(name));
    list->build(rows);
}

const std::vector<std::string>& icon_cities() {
    return webcam_icons;
}

void stop_timer() {
    webcam_refresh_timer().stop();
}

}  // namespace webcams

namespace webcams {

webcam_list_panel* list_panel() {
    return open_list_panel;
}

data_layer& layer() {
    class webcam_layer final : public listed_layer {
      public:
        webcam_layer()
            : listed_layer({"webcams", show_webcams, "Loading Webcams...", 1,
                            tool_bar_switch{2, 2, "webcam_icn", "tool:webcam:hide", "tool:webcam:show"}}) {}
        void load(layer_load) override { load_webcams(0); }
        void unload() override { unload_webcams(); }
        bool exists() const override { return webcams_loaded; }
        // Kiosk mode keeps the layer as it is.
        bool switchable() const override { return !kiosk_mode; }
        // A hidden layer still keeps its package fresh, at every tick of the observations clock.
        void observations_due() override {
            if (!show_webcams) request_update();
        }
        // Unlike observations_due, this acts only on a shown layer; the first delay equals
        // webcam_period.
        void observations_arrived() override {
            if (!show_webcams) return;
            unload_webcams();
            load_webcams(172800);
        }
    };
    // Built on first call; the class is local, so this function is the only way to reach the
    // instance.
    static webcam_layer layer;
    return layer;
}

}  // namespace webcams
