/*
 * Keeps at most one storm layer alive between load and unload, reached through current_layer,
 * which the layer's constructor sets and its destructor clears. The layer's timer submits a
 * refresh each period, and a good import calls storm::reload, which rebuilds the icons from tables
 * storms and storm_stats and asks for the overlay tiles again. Each storm becomes a map icon whose
 * storm_icon sprite spins and follows the cloud animation's time along its track, with a label
 * that opens the storm's page. The optional storms_panel shows the track-colour legend; the layer
 * and the panel each clear the other's link when either goes.
 */
#include "layers/storm_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/anchor.h"
#include "engine/camera_state.h"
#include "engine/cloud_animation.h"
#include "engine/engine_mode.h"
#include "engine/tile_overlay.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "imaging/control_colours.h"
#include "imaging/map_icons.h"
#include "imaging/sprite.h"
#include "imaging/text_style.h"
#include "imaging/title_bar.h"
#include "layers/listed_layer.h"
#include "layers/point_items.h"
#include "layers/refresh_cycle.h"
#include "platform/media/graphics_port.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/table_import.h"
#include "store/ui_text.h"

namespace {

// Between load and unload.
storm_layer* current_layer = nullptr;

// Period of the layer's refresh timer, used after the first delay.
constexpr double storm_period = 3600;
// How long the legend panel stays when load_storms asks for one.
constexpr double panel_seconds = 10;
// Overlay flag bit of the storm tracks, switched on for as long as a layer exists.
constexpr int storm_tracks_bit = 0x10000;
// An icon spins or moves only when more than this many sprite-clock ticks have passed since its
// last step.
constexpr int ticks_between_steps = 10;

// When non-empty, cloud_frame_time answers from this instead of the globe's animation.
std::function<double()> cloud_frame_source;

std::string category_number(int n) {
    return std::to_string(n);
}

}  // namespace

// ---- storm_track ----

void storm_track::add_row(const storm_point& p, int row_category, int row_wind) {
    // Category and wind come only from observed rows; because rows arrive in time order, the last
    // observed row sets them.
    if (p.prediction == 0) {
        category = static_cast<std::int16_t>(row_category);
        wind = static_cast<std::int16_t>(row_wind);
    } else {
        has_prediction = true;
    }
    add_point(p);
}

void storm_track::add_point(const storm_point& p) {
    if (p.prediction == 0) {
        latest_longitude = p.longitude;
        latest_latitude = p.latitude;
    }
    // Points beyond max_points are dropped, but an observed one has still moved the latest
    // position above.
    if (count < max_points) points[static_cast<std::size_t>(count++)] = p;
}

const storm_point* storm_track::first_point_from(double time) const {
    // Linear scan in stored order; with rows added in time order, this finds the earliest kept
    // point at or after time.
    for (int i = 0; i < count; ++i)
        if (points[static_cast<std::size_t>(i)].time >= time) return &points[static_cast<std::size_t>(i)];
    return nullptr;
}

int storm_label_wind(int wind, bool metric_units) {
    // The stored wind times 1.15 gives mph, and times 1.609 more gives km/h, truncated at the end:
    // wind 50 gives 57.5, shown as 57 mph, or 92.5175, shown as 92 km/h.
    float speed = static_cast<float>(wind * 1.15);
    if (metric_units) speed = static_cast<float>(speed * 1.609);
    return static_cast<int>(speed);
}

std::string storm_label_text(const storm_track& track) {
    // A category below the table's first entry reads as the first.
    const int c = std::max<int>(track.category, 0);
    // Categories 0 to 2 keep their own number as type, 3 to 7 become type 3 (3 through the
    // default), 8 to 12 type 4, and 13 and above type 5.
    int type = c;
    if (c >= 13)
        type = 5;
    else if (c >= 8)
        type = 4;
    else if (c >= 4)
        type = 3;
    // n counts within the type: category 10 gives type 4 and n 3, so the label shows (3); category
    // 3 gives n 1. Below 3, n goes unused because no category part is written.
    int n = c;
    if (c >= 13)
        n = c - 12;
    else if (c >= 8)
        n = c - 7;
    else if (c >= 3)
        n = c - 2;
    // The type's display name is looked up by a key built from the type number.
    const std::string type_name = ui_text(fill_placeholders("storm:%1%", {std::to_string(type)}));
    const std::string wind_line = fill_placeholders(
        "%1% %2% %3%", {ui_text("storm:wind"), std::to_string(storm_label_wind(track.wind, metric)),
                        ui_text(metric ? "unit:kmh" : "unit:mph")});
    // Types below 3 get an empty category part, while the surrounding format keeps its spaces.
    const std::string category_part = type >= 3 ? fill_placeholders("(%1%)", {category_number(n)}) : "";
    return fill_placeholders("%1% %2% %3%\n%4%", {type_name, category_part, track.name, wind_line});
}

// ---- storm_icon ----

storm_icon::storm_icon(sprite_world* world, storm_track track, std::string icon_name)
    : icon_sprite(world, icon_kind::storm, 1000),
      track_(std::move(track)),
      icon_name_(std::move(icon_name)) {}

// The rank is remembered so animate calls into the map icons only when it changes.
void storm_icon::set_entry_rank(int rank) {
    entry_rank_ = rank;
    set_map_icon_entry_range(icon_name_, icon_kind::storm, rank);
}

void storm_icon::animate() {
    const std::int64_t t = sprite_clock_ticks();
    // Spinning and moving keep separate clocks, so suspending the animation stops the spin but not
    // the move.
    if (!animation_suspended && t > last_spin_ + ticks_between_steps) {
        last_spin_ = t;
        // Storms north of the equator turn one way, all others the other.
        if (track_.latest_latitude > 0)
            rotation_degrees_ = std::fmod(rotation_degrees_ - 10, -360.0f);
        else
            rotation_degrees_ = std::fmod(rotation_degrees_ + 10, 360.0f);
        set_rotation(rotation_degrees_);
    }
    if (t <= last_move_ + ticks_between_steps) return;
    last_move_ = t;
    // Without clouds the icon sits at the latest observed position, and it is shown again if it
    // had been hidden.
    if (!show_clouds) {
        move_map_icon(icon_name_, lat_lon{track_.latest_longitude, track_.latest_latitude});
        if (entry_rank_ != 1000) set_entry_rank(1000);
        return;
    }
    const double c = storm::cloud_frame_time();
    // A frame time of 0 means no frame is on show, so no track point is looked for.
    const storm_point* p = c > 0 ? track_.first_point_from(c) : nullptr;
    // With a point the icon follows it; with none on a predicted track, the icon stays where it
    // last moved.
    if (p) {
        move_map_icon(icon_name_, lat_lon{p->longitude, p->latitude});
        if (entry_rank_ != 1000) set_entry_rank(1000);
    } else if (!track_.has_prediction && entry_rank_ != 0) {
        // Past the storm's last point: hidden at every zoom.
        set_entry_rank(0);
    }
}

void storm_icon_listener::on_hover(bool entered) {
    highlight_target(*this, entered);
}

void storm_icon_listener::on_mouse_down(point) {
    // Only a storm_icon target opens a page; a click on any other target is ignored.
    if (auto* icon = dynamic_cast<storm_icon*>(target())) open_row_page(icon->track().info_url);
}

void storm_icon_listener::on_image_changed() {
    if (target()) target()->set_animated(true);
}

void storm_label_listener::on_mouse_down(point) {
    open_row_page(url_);
}

// ---- storms_panel ----

storms_panel::storms_panel(double duration) : room_panel("", &position_, 30) {
    // With no default sprite world, the anchoring works from a zero view size.
    const point view = default_sprite_world ? default_sprite_world->size() : point();
    int x = 0, y = 0;
    ::anchor{anchor_flags(anchor_flag::bottom, anchor_flag::right), 0, 0}.place(view.x, view.y, 160, 130, x,
                                                                                y);
    // The panel is anchored as a 160 by 130 box at the bottom right, moved 40 left and 30 up, then
    // placed clear of controls at its full size: 14 for the title bar plus 174 for the legend, by
    // 130 high.
    position_ = place_clear_of_controls(point(x, y) - point(40, 30), {14 + 174, 130});
    auto* bar = new title_bar("", {14, 130}, false);
    bar->set_position(position_);
    set_title_bar(bar, &position_);
    // The legend sits right of the 14-pixel title bar and uses key_green, the colour its image is
    // created blank in, as its key colour.
    legend_ = new sprite(default_sprite_world);
    legend_->set_image(draw_legend({174, 130}));
    legend_->set_key_color(key_green);
    legend_->set_position(position_ + point(14, 0));
    add(legend_);
    room_shown();
    // A zero duration starts no timer, so the panel stays until something closes it.
    if (duration != 0) {
        close_timer_.set_callback(
            std::make_unique<member_callback<storms_panel>>(this, &storms_panel::on_close_timer));
        close_timer_.start(duration, 1);
    }
}

storms_panel::~storms_panel() {
    close_timer_.stop();
    // The layer's pointer is cleared only while it still names this panel, so a newer panel is
    // left alone.
    if (current_layer && current_layer->panel() == this) storm::forget_panel();
}

void storms_panel::on_close_timer() {
    // The timer belongs to the panel: it goes once this tick has returned.
    close_timer_.stop();
    // The panel is unlinked now, before its deferred destruction, so the layer never hands out a
    // panel that is about to go.
    if (current_layer && current_layer->panel() == this) storm::forget_panel();
    destroy_later();
}

std::unique_ptr<offscreen_image> storms_panel::draw_legend(point size) {
    auto image = std::make_unique<offscreen_image>();
    image->create_blank(size, 16, key_green);
    text_style style(1, 9, text_black, anchor_left);
    // Line height is measured from a descender and a tall bar, so each legend row fits its text.
    const int h = style.measure("j|").y;
    port_guard guard(*image);
    media::set_fore_color({0xFFFF, 0xFFFF, 0xBFFF});
    // The rounded box starts at x -16, so its left corners fall outside the image and the left
    // edge stays square.
    media::paint_round_rect({-16, 0, size.x, size.y}, 16, 16);
    media::pen_size(4, 4);
    int y = 3;
    // Seven rows, one per track colour: rows 1 and 2 use type names 1 and 2, and rows 3 to 7 use
    // type 3's name with the numbers 1 to 5.
    for (int i = 1; i <= 7; ++i) {
        media::set_fore_color(storm_track_colour(i));
        media::move_to(6, y + h / 2);
        media::line_to(6 + 40, y + h / 2);
        const std::string label = fill_placeholders(
            "%1% %2%",
            {ui_text("storm:" + std::to_string(std::min(i, 3))), i >= 3 ? std::to_string(i - 2) : ""});
        // Text starts at x 51, right of the 40-pixel colour line drawn from x 6; rows step by the
        // line height plus 3.
        style.draw(label, {size.x - 52, h}, {52 - 1, y});
        y += h + 3;
    }
    return image;
}

// ---- storm_layer ----

storm_layer::storm_layer(double first_delay) {
    // current_layer is set first, because load_storms does not keep the pointer new returns.
    current_layer = this;
    timer_.set_callback(std::make_unique<member_callback<storm_layer>>(this, &storm_layer::request_update));
    // The first refresh comes after first_delay, then one each storm_period.
    timer_.start(first_delay, storm_period);
    switch_layer_overlay(storm_tracks_bit, true);
    build_icons();
}

storm_layer::~storm_layer() {
    timer_.stop();
    remove_icons();
    switch_layer_overlay(storm_tracks_bit, false);
    // panel_ is cleared before destroy, so the panel's destructor no longer finds itself in the
    // layer.
    if (panel_) {
        storms_panel* p = panel_;
        panel_ = nullptr;
        p->destroy();
    }
    current_layer = nullptr;
}

void storm_layer::request_update() {
    // The refresh is asked with force set, and storm::reload is its follow-up.
    submit_layer_refresh("storms", import_storms, storm::reload, true);
}

void storm_layer::build_icons() {
    std::vector<storm_track> tracks;
    std::vector<std::string> ids;
    // Both queries run inside read_tables, so a database error keeps the tracks read so far, and
    // those still get icons.
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select id, name, info_url from storms");
        std::string id, name, url;
        // Each track's rows are found by the storm's own id text.
        while (s.fetch(std::tie(id, name, url))) {
            ids.push_back(id);
            storm_track t;
            // The numeric id is parsed from the text; text that is not a number gives 0, while the
            // rows are still found by the text.
            t.id = static_cast<int>(std::strtol(id.c_str(), nullptr, 10));
            t.name = name;
            t.info_url = url;
            tracks.push_back(std::move(t));
            // Buffers are reset before the next fetch, so a column the fetch leaves untouched
            // reads empty rather than keeping the previous storm's value.
            id.clear();
            name.clear();
            url.clear();
        }
        // Each storm's rows come in ascending time, the order add_row relies on for the latest
        // observed values.
        for (std::size_t i = 0; i < tracks.size() && i < ids.size(); ++i) {
            db::statement rows(db::get_connection());
            rows.prepare(
                "select lat, lon, time, prediction, cat, wind, pressure from storm_stats where id=? order by "
                "time "
                "asc",
                ids[i]);
            storm_point p;
            int cat = 0, wind = 0, pressure = 0;
            while (rows.fetch(std::tie(p.latitude, p.longitude, p.time, p.prediction, cat, wind, pressure))) {
                tracks[i].add_row(p, cat, wind);
                p = storm_point();
                cat = wind = pressure = 0;
            }
        }
    });
    // Icons are made after the reading, outside the error handler.
    for (const storm_track& t : tracks)
        add_track_icon(t);
}

void storm_layer::add_track_icon(const storm_track& track) {
    // The map icon is placed at the latest observed position, and its returned name is kept so
    // remove_icons can find it.
    const std::string name = add_map_icon(lat_lon{track.latest_longitude, track.latest_latitude}, 1.0);
    icon_names_.push_back(name);
    auto* icon = new storm_icon(default_sprite_world, track, name);
    icon->set_listener(new storm_icon_listener());
    // Storms south of the equator get their own icon image.
    icon->request_image(image_url(track.latest_latitude < 0 ? "nstorm_icon_south" : "nstorm_icon"), "");
    icon->set_key_color({0, 0, 0});
    icon->set_animated(true);
    add_map_icon_entry(name, icon);
    // The label becomes clickable only when set_map_icon_text returns a sprite.
    if (sprite* label = set_map_icon_text(name, storm_label_text(track), {0, 9}))
        label->set_listener(new storm_label_listener(track.info_url));
}

void storm_layer::remove_icons() {
    for (const std::string& name : icon_names_)
        remove_map_icon(name);
    icon_names_.clear();
}

namespace storm {

void load_storms(double first_delay, bool show_panel) {
    log_line("storm::load_storms()");
    // A second load keeps the existing layer; the new layer stores itself in current_layer.
    if (!current_layer) new storm_layer(first_delay);
    // A panel is made only when one is asked for and none is on show.
    if (show_panel && current_layer && !current_layer->panel())
        current_layer->set_panel(new storms_panel(panel_seconds));
}

void unload_storms() {
    log_line("storm::unload_storms()");
    // Deleting a null layer does nothing; the layer's destructor clears current_layer.
    delete current_layer;
}

void rebuild_icons() {
    if (!current_layer) return;
    current_layer->remove_icons();
    current_layer->build_icons();
}

// The layer's link is cleared before destroy, as in the layer's destructor.
void close_panel() {
    if (!current_layer || !current_layer->panel()) return;
    storms_panel* p = current_layer->panel();
    current_layer->set_panel(nullptr);
    p->destroy();
}

void forget_panel() {
    if (current_layer) current_layer->set_panel(nullptr);
}

void reload() {
    if (!current_layer) return;
    // A hidden layer keeps its icons; the rebuild happens only while storms are shown, or shown by
    // the screen saver in presentation mode.
    if (!(show_storms || (presentation_mode && screen_saver_storms))) return;
    current_layer->remove_icons();
    current_layer->build_icons();
    refresh_layer_overlay();
}

double cloud_frame_time() {
    if (cloud_frame_source) return cloud_frame_source();
    history_animations* a = history_animations::instance();
    // Without a history animation the time is 0, which storm_icon treats as no frame.
    return a ? a->clouds().frame_time() : 0;
}

void set_cloud_frame_source(std::function<double()> source) {
    cloud_frame_source = std::move(source);
}

}  // namespace storm

namespace storm {

storm_layer* instance() {
    return current_layer;
}

data_layer& layer() {
    class storm_layer_entry final : public listed_layer {
      public:
        storm_layer_entry()
            : listed_layer({"storms", show_storms, "Loading Storms...", 3,
                            tool_bar_switch{2, 0, "storm_icn", "tool:storm:hide", "tool:storm:show"}}) {}
        // The legend panel appears only when the user switched the layer on, not on other loads.
        void load(layer_load why) override { load_storms(0, why == layer_load::switched_on); }
        void unload() override { unload_storms(); }
        bool exists() const override { return current_layer != nullptr; }
        void units_changed() override { rebuild_icons(); }
    };
    // One registry entry for the whole run, made on the first call.
    static storm_layer_entry layer;
    return layer;
}

}  // namespace storm
