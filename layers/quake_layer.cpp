/*
 * Runs the earthquake layer. Loading the registry entry creates the single quake_manager, held in
 * current_manager. The manager turns each feed's stored table, newest first, into map icons and
 * re-imports each feed on a timer through the layer refresh; the import's follow-up reload_feed
 * rebuilds that feed's icons. An optional legend panel closes itself after a few seconds. Manager
 * and panel point at each other, and whichever goes first clears the other's pointer through
 * forget_legend or close_legend.
 */
#include "layers/quake_layer.h"

#include "engine/engine_mode.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "imaging/control_colours.h"
#include "imaging/icon_sprite.h"
#include "imaging/image_cache.h"
#include "imaging/map_icons.h"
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
quake_manager* current_manager = nullptr;

// Seconds between two imports of each feed.
constexpr double quake_period = 600;
// Seconds the legend shown on switching the layer on stays before closing itself.
constexpr double legend_seconds = 8;

// Any feed name other than the m25 one counts as the m1 feed in every lookup below.
bool is_m25(const std::string& feed) {
    return feed == "usgs_m25";
}

}  // namespace

// The heading is anchored left and right across the 80-wide strip; the four age classes follow at
// x = 20 and y = 18, 38, 58 and 78.
void quake_legend_panel::draw_texts(offscreen_image& image) {
    port_guard guard(image);
    text_style heading(1, 10, text_black, anchor_left | anchor_right);
    heading.draw(ui_text("note:quakes"), {80, 12}, {-4, 2});
    text_style entry(1, 9, text_black, anchor_left);
    const char* keys[] = {"note:latest", "note:recent", "note:older", "note:oldest"};
    for (int i = 0; i < 4; ++i)
        entry.draw(ui_text(keys[i]), {80, 12}, {20, 18 + 20 * i});
}

// The magnitude class is the first c with magnitude < c + 2, so below 2 gives 0 and 9 or more
// gives 8; the age quartile adds 0 to 3. Example: magnitude 4.5 at fraction 0.3 gives class 3 and
// age 1, frame 13. The largest frame is 35.
int quake_icon_frame(float magnitude, float age_fraction) {
    int magnitude_class = 8;
    for (int c = 0; c < 8; ++c) {
        if (magnitude < static_cast<float>(c + 2)) {
            magnitude_class = c;
            break;
        }
    }
    int age_class = 3;
    if (age_fraction <= 0.25f)
        age_class = 0;
    else if (age_fraction <= 0.5f)
        age_class = 1;
    else if (age_fraction <= 0.75f)
        age_class = 2;
    return 4 * magnitude_class + age_class;
}

// Whole-magnitude steps: under 2 gives 20, under 3 gives 70, under 4 gives 200, anything stronger
// 1000.
int quake_display_range(double magnitude) {
    if (magnitude < 2) return 20;
    if (magnitude < 3) return 70;
    if (magnitude < 4) return 200;
    return 1000;
}

void quake_entry::on_hover(bool entered) {
    highlight_target(*this, entered);
}

void quake_entry::on_mouse_down(point) {
    open_row_page(row_.link);
}

// Reapplies the key colour and the frame picked from magnitude and age each time the sprite's
// picture changes, so the arriving icon picture shows the right frame.
void quake_entry::on_image_changed() {
    if (!target()) return;
    target()->set_key_color(text_black);
    target()->set_frame(frame_, false);
}

// The title is converted from UTF-8 to CP1252, then followed by the depth in brackets and, on a
// second line, the GMT date of the quake.
std::string quake_entry::tooltip() {
    return fill_placeholders("%1% (%2%)\n%3%",
                             {utf8_to_cp1252(row_.title), row_.depth, gmt_date_text(row_.time)});
}

// The anchor is 10 px from the view's left edge and 225 px above its bottom, then moved clear of
// the controls for the 94 x 90 box. Without a default sprite world the view size counts as zero.
quake_legend_panel::quake_legend_panel(double duration) : room_panel("", &position_, 26) {
    const point view = default_sprite_world ? default_sprite_world->size() : point();
    position_ = place_clear_of_controls(point(0, view.y - 90) + point(10, -135), {14 + 80, 90});
    auto* bar = new title_bar("", {14, 90}, false);
    bar->set_position(position_);
    set_title_bar(bar, &position_);
    // Shown with its picture: a legend whose picture never comes leaves no empty strip behind.
    set_visible(false);
    // The URL is also the cache id; the answer reaches receive_image through make_callback and
    // receive_data.
    const std::string legend = image_url("quake_legend");
    request_image(legend, legend);
    // The timer repeats every duration, but on_close_timer stops it, so it acts once.
    close_timer_.set_callback(
        std::make_unique<member_callback<quake_legend_panel>>(this, &quake_legend_panel::on_close_timer));
    close_timer_.start(duration, duration);
}

std::shared_ptr<callback> quake_legend_panel::make_callback(const std::string& url,
                                                            const std::string& cache_id) {
    return std::make_shared<bound_callback<quake_legend_panel>>(
        this,
        [](quake_legend_panel* target, const std::string& u, const std::string& id) {
            target->receive_data(u, id);
        },
        url, cache_id);
}

void quake_legend_panel::receive_data(const std::string&, const std::string& cache_id) {
    receive_image(cache_id);
}

// Returns quietly when the name is not in the file cache or the decoder fails or yields an empty
// image; the panel then stays hidden until its timer closes it. The sprite is made on the first
// success only, and a later picture replaces that sprite's image. show_room is skipped once the
// panel is closing.
void quake_legend_panel::receive_image(const std::string& name) {
    media_handle bytes;
    if (!file_cache_handle(name, bytes)) return;
    auto image = std::make_unique<offscreen_image>();
    // Artwork the decoder refuses leaves the legend with its title bar only.
    if (!image->load_handle(bytes, file_extension(name), 16) || image->empty()) return;
    draw_texts(*image);
    if (!legend_) {
        legend_ = new sprite(default_sprite_world);
        legend_->set_position(position_ + point(14, 0));
        add(legend_);
    }
    legend_->set_image(std::move(image));
    legend_->set_key_color(key_green);
    if (!closing()) show_room();
}

// Clears the manager's pointer only if it still points here.
quake_legend_panel::~quake_legend_panel() {
    drop_pending();
    close_timer_.stop();
    if (current_manager && current_manager->legend() == this) current_manager->forget_legend();
}

// Unhooks the manager before a deferred deletion, since this runs inside the panel's own timer
// callback.
void quake_legend_panel::on_close_timer() {
    close_timer_.stop();
    if (current_manager && current_manager->legend() == this) {
        current_manager->forget_legend();
    }
    destroy_later();
}

// current_manager is set first. The m1 timer starts 5 s after the m25 one and both repeat every
// 600 s. The icons are built at once from the tables already stored.
quake_manager::quake_manager(double first_delay) {
    current_manager = this;
    timer_m25_.set_callback(
        std::make_unique<member_callback<quake_manager>>(this, &quake_manager::request_update_m25));
    timer_m25_.start(first_delay, quake_period);
    timer_m1_.set_callback(
        std::make_unique<member_callback<quake_manager>>(this, &quake_manager::request_update_m1));
    timer_m1_.start(first_delay + 5, quake_period);
    build_feed_icons(quake::feed_m25);
    build_feed_icons(quake::feed_m1);
}

// Stops both timers, removes both feeds' icons and destroys any legend still open, then clears
// current_manager so that load_quakes can build a new manager.
quake_manager::~quake_manager() {
    timer_m25_.stop();
    timer_m1_.stop();
    remove_feed_icons(quake::feed_m25);
    remove_feed_icons(quake::feed_m1);
    close_legend();
    current_manager = nullptr;
}

void quake_manager::request_update_m25() {
    request_update(quake::feed_m25);
}

void quake_manager::request_update_m1() {
    request_update(quake::feed_m1);
}

void quake_manager::request_update(const std::string& feed) {
    const std::string name = is_m25(feed) ? quake::feed_m25 : quake::feed_m1;
    package_importer importer = is_m25(feed) ? package_importer(import_quakes_m25) : import_quakes_m1;
    // The name is captured by value, so the follow-up still has it after this call returns.
    submit_layer_refresh(
        name, importer, [name] { quake::reload_feed(name); }, true);
}

std::vector<std::string>& quake_manager::icons_of(const std::string& feed) {
    return is_m25(feed) ? icons_m25_ : icons_m1_;
}

const std::vector<std::string>& quake_manager::feed_icons(const std::string& feed) const {
    return is_m25(feed) ? icons_m25_ : icons_m1_;
}

// Rows come newest first, so i / n is the age fraction. Example: with 8 rows, row 0 gets 0 and row
// 7 gets 0.875, the oldest quartile. With an empty table the loop never runs, so n is never a
// divisor.
void quake_manager::build_feed_icons(const std::string& feed) {
    const std::string table = is_m25(feed) ? quake::feed_m25 : quake::feed_m1;
    std::vector<quake_row> rows;
    read_tables([&] {
        db::statement s(db::get_connection());
        s.prepare("select title, time, latitude, longitude, magnitude, depth, link from " + table +
                  " order by time desc");
        quake_row r;
        while (s.fetch(std::tie(r.title, r.time, r.latitude, r.longitude, r.magnitude, r.depth, r.link)))
            rows.push_back(r);
    });
    auto& names = icons_of(feed);
    const std::string url = image_url("quake_icons");
    const auto n = static_cast<float>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const quake_row& row = rows[i];
        // Each icon's map-icon name is kept in the feed's list, so remove_feed_icons can take it
        // off again.
        const std::string name = add_map_icon(lat_lon{row.longitude, row.latitude}, 1.0);
        names.push_back(name);
        auto* icon =
            new icon_sprite(default_sprite_world, icon_kind::earthquake, quake_display_range(row.magnitude));
        icon->set_listener(new quake_entry(
            row, quake_icon_frame(static_cast<float>(row.magnitude), static_cast<float>(i) / n)));
        icon->request_image(url, "");
        add_map_icon_entry(name, icon);
    }
}

void quake_manager::remove_feed_icons(const std::string& feed) {
    auto& names = icons_of(feed);
    for (const auto& name : names)
        remove_map_icon(name);
    names.clear();
}

// legend_ is cleared before destroy, so the panel's destructor finds legend() no longer equal to
// itself and does not call back.
void quake_manager::close_legend() {
    if (!legend_) return;
    quake_legend_panel* legend = legend_;
    legend_ = nullptr;
    legend->destroy();
}

// Called by the panel when it closes itself, so close_legend will not destroy it a second time.
void quake_manager::forget_legend() {
    legend_ = nullptr;
}

namespace quake {

// The new manager registers itself in its constructor, so the pointer from new is not kept. A
// second load keeps the existing manager and its icons, and the legend opens only when asked and
// none is open.
void load_quakes(double first_delay, bool show_legend) {
    log_line("quake::load_quakes()");
    if (!current_manager) new quake_manager(first_delay);
    if (show_legend && !current_manager->legend())
        current_manager->set_legend(new quake_legend_panel(legend_seconds));
}

// With no manager this deletes null and does nothing; otherwise the destructor clears
// current_manager.
void unload_quakes() {
    log_line("quake::unload_quakes()");
    delete current_manager;
}

// Ignores the follow-up when no manager exists, or when the layer is neither shown nor switched on
// for presentation mode; otherwise the feed's icons are rebuilt from the freshly imported table.
void reload_feed(const std::string& feed) {
    if (!current_manager) return;
    if (!(show_quakes || (presentation_mode && screen_saver_quakes))) return;
    current_manager->remove_feed_icons(feed);
    current_manager->build_feed_icons(feed);
}

}  // namespace quake

namespace quake {

quake_manager* manager() {
    return current_manager;
}

data_layer& layer() {
    class quake_layer final : public listed_layer {
      public:
        quake_layer()
            : listed_layer({"quakes", show_quakes, "Loading Earthquakes...", 4,
                            tool_bar_switch{1, 1, "quake_icn", "tool:quake:hide", "tool:quake:show"},
                            &screen_saver_quakes}) {}
        // Only a load for switching the layer on shows the legend; every load starts the timers
        // with no first delay.
        void load(layer_load why) override { load_quakes(0, why == layer_load::switched_on); }
        void unload() override { unload_quakes(); }
        bool exists() const override { return current_manager != nullptr; }
    };
    // A function-local static: the registry entry is built on the first call and shared by every
    // later one.
    static quake_layer layer;
    return layer;
}

}  // namespace quake
