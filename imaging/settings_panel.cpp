#include "imaging/settings_panel.h"

#include "imaging/checkbox_sprite.h"
#include "imaging/control_colours.h"
#include "imaging/data_layer.h"
#include "imaging/linked_image.h"
#include "imaging/map_icons.h"
#include "imaging/setting_toggle.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

settings_panel* settings_panel_instance = nullptr;

namespace {

struct option_row {
    const char* label_key;
    bool& setting;
    setting_toggle::action on_change;
};

setting_toggle::action overlay_bit(view_services* view, int bit, bool redraw) {
    return [view, bit, redraw](bool on) {
        with_busy_cursor([&] { view->set_overlay_flag(bit, on); });
        if (redraw) view->request_redraw(false);
    };
}

// A data layer's row: the load or unload under the wait cursor, then the map icons are made again.
setting_toggle::action layer_switch(data_layer& layer) {
    return [&layer](bool on) {
        with_busy_cursor([&] { on ? layer.load(layer_load::switched_on) : layer.unload(); });
        rebuild_map_icons();
    };
}

std::vector<option_row> option_rows(view_services* view) {
    const auto rebuild_icons = [](bool) { rebuild_map_icons(); };
    std::vector<option_row> rows = {
        {"settings:citys", city_lights, overlay_bit(view, 1, false)},
        {"settings:stars", show_stars,
         [view](bool on) { with_busy_cursor([&] { view->set_stars_visible(on); }); }},
        {"tool:grid:show", grid_lines,
         [view](bool on) {
             // The labels go before the icons are rebuilt.
             on ? view->build_grid_labels() : view->clear_grid_labels();
             rebuild_map_icons();
         }},
        {"settings:cborders", show_country_borders, overlay_bit(view, 256, true)},
        {"settings:sborders", show_state_borders, overlay_bit(view, 512, true)},
        {"settings:plates", show_plate_borders, overlay_bit(view, 1024, true)},
        {"settings:cnames", show_country_overlays, overlay_bit(view, 16, false)},
        {"settings:onames", show_ocean_overlays, overlay_bit(view, 32, false)},
    };
    // The registered layers that have a row follow the overlays, in their listed order.
    for (data_layer* layer : data_layers().layers())
        if (const char* key = layer->settings_row())
            rows.push_back({key, layer->shown(), layer_switch(*layer)});
    const option_row display_rows[] = {
        {"settings:temp", show_temp, rebuild_icons},
        {"settings:time", show_time, rebuild_icons},
        {"settings:coords", show_coords, {}},
        {"settings:metric", metric,
         [](bool) {
             for (data_layer* layer : data_layers().units_listeners())
                 layer->units_changed();
             rebuild_map_icons();
         }},
        {"settings:hints", show_notes, {}},
    };
    for (const option_row& row : display_rows)
        rows.push_back(row);
    return rows;
}

}  // namespace

namespace {

// A small main window pulls the panel into the corner the legends keep, and a user may drag it there: its
// check boxes lie in front of the legends (the nearest of which is in layer 26, its close button in 25), and
// behind the tool bar (19 to 21).
constexpr int settings_layer = 24;

}  // namespace

settings_panel::settings_panel(view_services& view)
    : room_panel(ui_text("settings:title"), &options_window_pos, settings_layer, room_rank::popup) {
    settings_panel_instance = this;
    std::vector<sprite_row> rows;
    for (option_row& option : option_rows(&view)) {
        auto* box = new image_sprite(default_sprite_world);
        box->set_listener(new setting_toggle(box, option.setting, key_white, std::move(option.on_change)));
        request_linked_image(*box, "checkbox_icn");
        auto* label = new checkbox_sprite(ui_text(option.label_key), box, 9);
        label->set_position({16, 2});
        sprite_row row;
        row.add(box);
        row.add(label);
        row.size = {box->size().x + label->size().x + 4, 17};
        rows.push_back(std::move(row));
    }
    build(rows);
    // The user opened it to use it: legends under it give way.
    room_shown();
}

settings_panel::~settings_panel() {
    if (settings_panel_instance == this) settings_panel_instance = nullptr;
}
