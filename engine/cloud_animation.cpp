/*
 * Runs the globe's two history layers, clouds and sea-surface temperature, each as a history_layer
 * around a history_animator that reads the history list and fills two frame buffers. The animation
 * timer calls tick, which takes the next ready frame from the animator, makes it the shown frame
 * index, binds the buffers into the globe when they are unbound and shows the frame's time or name
 * on the legend. history_animations owns both layers, is the globe's frame listener and is the
 * single instance that the free switch functions at the end use.
 */
#include "engine/cloud_animation.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/globe.h"
#include "engine/lookup_node_level0.h"
#include "engine/tile_image.h"
#include "imaging/data_layer.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/local_store.h"

namespace {

// Set by the history_animations constructor and cleared by its destructor; while it is null, every
// free switch function does nothing.
history_animations* animations_instance = nullptr;

// Seconds between refreshes of the cloud history list (40 minutes).
constexpr double history_refresh_seconds = 2400;

struct layer_names {
    const char* list_link;
    const char* list_path;
    const char* legend_setting;
    const bool* shown;
    const char* layer;  // the registered data layer, which makes the legend
};

// Any kind other than clouds gets the sea-surface-temperature names.
const layer_names& names_of(tile_kind kind) {
    static const layer_names clouds{"cloud_hist_list", "cloud_hist/cloud", "cloud_wind_open", &show_clouds,
                                    "clouds"};
    static const layer_names sst{"sst_hist_list", "sst_hist/sst", "sst_wind_open", &show_sst, "sst"};
    return kind == tile_kind::clouds ? clouds : sst;
}

bool is_sst_frame_name(const std::string& id) {
    return id.rfind("sst_", 0) == 0;
}

// The Julian day a cloud frame's name carries, "_" standing for the decimal point.
double frame_time_of(const std::string& name) {
    std::string number;
    for (char c : name) {
        if (c >= '0' && c <= '9')
            number += c;
        else if (c == '_')
            number += '.';
    }
    // A name like "c2459000_5" becomes "2459000.5"; a name with no digits or underscores gives 0.
    return number.empty() ? 0 : std::strtod(number.c_str(), nullptr);
}

std::unique_ptr<frame_legend> new_legend(tile_kind kind) {
    data_layer* layer = data_layers().find(names_of(kind).layer);
    // Null when no data layer is registered under the kind's name, which leaves the layer without
    // a legend.
    return layer ? layer->make_legend() : nullptr;
}

int& shown_frame_index(tile_kind kind) {
    return kind == tile_kind::clouds ? cloud_frame : sst_frame;
}

}  // namespace

history_layer::history_layer(globe& g, tile_kind kind) : globe_(g), kind_(kind) {
    const layer_names& n = names_of(kind);
    const bool clouds = kind == tile_kind::clouds;
    // The animator reads the frame count through this layer and writes into frames_; the frame id
    // test chooses which names in the list count as frames for this kind.
    animator_ = std::make_unique<history_animator>(
        kind, [this] { return frame_count(); }, frames_[0], frames_[1], get_link(n.list_link),
        hist_parser(n.list_path),
        clouds ? frame_id_test(is_julian_frame_name) : frame_id_test(is_sst_frame_name), clouds ? 0 : 16);
    animator_->request_tile = [this](const tile_address& a) { globe_.request_tile(a); };
    animator_->start();
    animation_timer_.set_callback(
        std::make_unique<member_callback<history_layer>>(this, &history_layer::tick));
    // Only the cloud layer refreshes its list on a timer; the sea-surface-temperature refresh
    // timer is never started.
    if (clouds) {
        refresh_timer_.set_callback(
            std::make_unique<member_callback<history_layer>>(this, &history_layer::refresh_history));
        refresh_timer_.start(history_refresh_seconds, history_refresh_seconds);
    }
}

history_layer::~history_layer() {
    // Stopping both timers first keeps tick and refresh_history from running during teardown, and
    // unbinding comes before the buffers can go.
    animation_timer_.stop();
    refresh_timer_.stop();
    if (frames_bound_) globe_.unbind_frames(kind_);
    animator_.reset();  // its thread stops before the buffers go
}

int history_layer::frame_count() const {
    return kind_ == tile_kind::clouds ? cloud_frames : sst_frames;
}

bool history_layer::shown() const {
    return *names_of(kind_).shown;
}

tile_address history_layer::list_address() const {
    tile_address a(kind_, animator_->list_id());
    a.refresh = true;
    return a;
}

void history_layer::load(bool hold_legend) {
    loaded_ = true;
    // Bound state is cleared so that the first tick binds the buffers afresh.
    frames_bound_ = false;
    animator_->set_list_id(get_link(names_of(kind_).list_link));
    if (kind_ == tile_kind::clouds) refresh_timer_.start(history_refresh_seconds, history_refresh_seconds);
    // With no link there is no list to ask for; the animation timer still runs and tick returns
    // while no frame is ready.
    if (!animator_->list_id().empty()) globe_.request_tile(list_address());
    animation_timer_.start(0.7, 0.7);
    if (!hold_legend) open_legend(false);
}

void history_layer::unload() {
    loaded_ = false;
    // Order matters: fetches are cancelled and the rows unbound before release_buffers frees the
    // pixels that they point at.
    animation_timer_.stop();
    animator_->cancel_fetches();
    globe_.unbind_frames(kind_);
    frames_bound_ = false;
    animator_->release_buffers();
    shown_frame_index(kind_) = 0;
    frame_time_ = 0;
    redraw_needed = true;
    legend_.reset();
}

void history_layer::open_legend(bool only_if_remembered) {
    if (legend_) return;
    const char* setting = names_of(kind_).legend_setting;
    if (only_if_remembered) {
        // A stored 0 means the user closed this legend, so a remembered opening makes nothing; an
        // explicit opening stores 1 instead.
        if (get_app_setting(setting) == 0) return;
    } else {
        set_app_setting(setting, 1);
    }
    legend_ = new_legend(kind_);
}

void history_layer::make_legend_unrecorded() {
    if (!legend_) legend_ = new_legend(kind_);
}

void history_layer::forget_legend() {
    (void)legend_.release();  // the panel deletes itself
}

void history_layer::set_active(bool active) {
    active_ = active;
    // The timer is retimed only while the layer is shown and cycles through more than one frame:
    // every 0.7 s when active, every 2.0 s otherwise.
    if (shown() && frame_count() > 1) {
        const double t = active ? 0.7 : 2.0;
        animation_timer_.start(t, t);
    }
}

void history_layer::frame_arrived(const std::string& id) {
    animator_->frame_arrived(id);
    // A single cloud frame is first shown after 5 s; tick then stops the timer because there is
    // nothing to cycle.
    if (kind_ == tile_kind::clouds && frame_count() == 1) animation_timer_.start(5.0, 1.8);
}

void history_layer::bind_frames() {
    // An empty buffer is passed as null; frames_bound_ records whether the globe accepted the
    // pair.
    auto pixels_of = [](offscreen_image& image) -> std::shared_ptr<tile_pixels> {
        if (image.empty()) return nullptr;
        auto p = std::make_shared<tile_pixels>();
        p->base = image.pixels();
        p->width = image.width();
        p->height = image.height();
        p->row_bytes = image.row_bytes();
        p->depth = image.depth();
        return p;
    };
    auto f0 = pixels_of(frames_[0]);
    auto f1 = pixels_of(frames_[1]);
    frames_bound_ = globe_.bind_frames(kind_, f0.get(), f1.get());
}

void history_layer::tick() {
    if (paused_) return;
    int& shown_index = shown_frame_index(kind_);
    // With no blend threshold, the cloud tables are rebuilt from the red channel of the shown
    // 8-bit frame's colour table, and entries past the table's end stay 0.
    if (kind_ == tile_kind::clouds && cloud_blend_threshold() == 0) {
        const offscreen_image& shown_image = frames_[shown_index];
        if (!shown_image.empty() && shown_image.depth() == 8) {
            const auto& table = shown_image.pixmap()->color_table();
            std::vector<std::uint16_t> red(256, 0);
            for (std::size_t i = 0; i < table.size() && i < 256; ++i)
                red[i] = table[i].red;
            build_cloud_tables(red.data());
        }
    }
    bool last = false;
    bool reshaped = false;
    std::string name;
    const int index = animator_->take_frame(last, name, &reshaped);
    // A negative index means no frame is ready, so the shown frame and the legend stay as they
    // are.
    if (index < 0) return;
    if (reshaped && frames_bound_) {
        // The buffers were made anew: no row may keep pointing at their old pixels.
        globe_.unbind_frames(kind_);
        frames_bound_ = false;
    }
    shown_index = index;
    redraw_needed = true;
    if (kind_ == tile_kind::clouds) {
        frame_time_ = frame_time_of(name);
        if (legend_) legend_->show_time(frame_time_);
    } else if (legend_) {
        legend_->show_name(name);
    }
    if (!frames_bound_) bind_frames();
    if (frame_count() == 1) {
        animation_timer_.stop();
    } else if (last) {
        // The newest frame stays a little longer before the cycle starts again.
        animation_timer_.start(active_ ? 1.8 : 4.0, active_ ? 0.7 : 2.0);
    }
}

void history_layer::refresh_history() {
    if (!shown() || animator_->list_id().empty()) return;
    // While connected, the list is fetched directly; otherwise the request goes through the globe,
    // which can answer it from the cache.
    if (globe_.connected())
        globe_.fetch_tile(list_address());
    else
        globe_.request_tile(list_address());
}

void history_layer::ask_again() {
    if (!loaded_ || animator_->list_id().empty()) return;
    // Straight to the fetch: a request through the globe would hand the cached list over again first, and
    // start the cycle afresh.
    globe_.fetch_tile(list_address());
    // Besides the list, the animator asks for the frames of its span that the cache lacks.
    animator_->request_missing_frames();
}

// ---- history_animations ----

history_animations::history_animations(globe& g)
    : globe_(g), clouds_(g, tile_kind::clouds), sst_(g, tile_kind::sst) {
    // clouds_ and sst_ are fully constructed by now, so arrivals passed on through the listener
    // reach working layers.
    animations_instance = this;
    globe_.set_frame_listener(this);
}

void history_animations::frame_arrived(const tile_image& tile) {
    (tile.address.kind == tile_kind::clouds ? clouds_ : sst_).frame_arrived(tile.address.name);
}

void history_animations::set_paused(bool paused) {
    clouds_.set_paused(paused);
    sst_.set_paused(paused);
}

void history_animations::first_draw() {
    // Made without reading or writing the panel's setting.
    if (show_sst) sst_.make_legend_unrecorded();
}

history_animations::~history_animations() {
    // The listener is cleared in the destructor body, before clouds_ and sst_ are destroyed, so no
    // arrival reaches a layer being torn down.
    globe_.set_frame_listener(nullptr);
    if (animations_instance == this) animations_instance = nullptr;
}

history_animations* history_animations::instance() {
    return animations_instance;
}

void history_animations::set_active(bool active) {
    clouds_.set_active(active);
    sst_.set_active(active);
}

void history_animations::ask_again() {
    clouds_.ask_again();
    sst_.ask_again();
}

void load_clouds(bool hold_legend) {
    if (auto* a = history_animations::instance()) a->clouds().load(hold_legend);
}

void unload_clouds() {
    if (auto* a = history_animations::instance()) a->clouds().unload();
}

void open_cloud_legend(bool only_if_remembered) {
    if (auto* a = history_animations::instance()) a->clouds().open_legend(only_if_remembered);
}

void load_sst(bool hold_legend) {
    if (auto* a = history_animations::instance()) a->sst().load(hold_legend);
}

void unload_sst() {
    if (auto* a = history_animations::instance()) a->sst().unload();
}

void open_sst_legend(bool only_if_remembered) {
    if (auto* a = history_animations::instance()) a->sst().open_legend(only_if_remembered);
}

void forget_legend(const frame_legend* legend) {
    auto* a = history_animations::instance();
    if (!a || !legend) return;
    // Only the layer whose legend pointer matches forgets it; a legend that belongs to neither
    // layer changes nothing.
    if (a->clouds().legend() == legend) a->clouds().forget_legend();
    if (a->sst().legend() == legend) a->sst().forget_legend();
}

void ask_history_again() {
    if (auto* a = history_animations::instance()) a->ask_again();
}
