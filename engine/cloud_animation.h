// The cloud and sea-surface-temperature layers of the globe: switching them on and off, asking for their
// history lists, timing the animation of their frames, binding the shown frame into the latitude rows, and
// their legends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/globe.h"
#include "engine/history_loader.h"
#include "foundation/timer.h"
#include "imaging/data_layer.h"
#include "imaging/offscreen_image.h"

// One of the two layers.
class history_layer {
  public:
    history_layer(globe& g, tile_kind kind);
    ~history_layer();
    history_layer(const history_layer&) = delete;
    history_layer& operator=(const history_layer&) = delete;

    void load(bool hold_legend);
    void unload();
    void open_legend(bool only_if_remembered);
    // The legend, when there is none, leaving the remembered open or closed state alone.
    void make_legend_unrecorded();
    // The legend closed itself: forget it without deleting it.
    void forget_legend();
    void set_active(bool active);
    void set_paused(bool paused) { paused_ = paused; }
    // A frame or the history list reached the file cache.
    void frame_arrived(const std::string& id);
    // The animation timer's action.
    void tick();
    // The history refresh timer's action (clouds).
    void refresh_history();
    // The server answers again: a loaded layer asks for its list afresh, since its last request may have
    // gone unanswered (a current copy is answered 304), and for the frames of its span the cache lacks.
    void ask_again();

    bool loaded() const { return loaded_; }
    bool frames_bound() const { return frames_bound_; }
    double frame_time() const { return frame_time_; }
    frame_legend* legend() const { return legend_.get(); }
    history_animator& animator() { return *animator_; }
    const offscreen_image& frame_image(int index) const { return frames_[index]; }
    timer& animation_timer() { return animation_timer_; }

  private:
    int frame_count() const;
    bool shown() const;
    tile_address list_address() const;
    void bind_frames();

    globe& globe_;
    tile_kind kind_;
    bool loaded_ = false;
    bool frames_bound_ = false;
    bool active_ = true;
    bool paused_ = false;
    double frame_time_ = 0;
    offscreen_image frames_[2];
    std::unique_ptr<history_animator> animator_;
    std::unique_ptr<frame_legend> legend_;
    timer animation_timer_;
    timer refresh_timer_;
};

// Both layers, wired to the globe's arrivals, pause and first draw while they exist.
class history_animations : private frame_listener {
  public:
    explicit history_animations(globe& g);
    ~history_animations();

    static history_animations* instance();

    history_layer& clouds() { return clouds_; }
    history_layer& sst() { return sst_; }
    void set_active(bool active);
    void ask_again();

  private:
    void frame_arrived(const tile_image& tile) override;
    void set_paused(bool paused) override;
    void first_draw() override;

    globe& globe_;
    history_layer clouds_;
    history_layer sst_;
};

// The layer switches as the menus, tool bar, engine start-up and database reset call them; nothing while
// no globe exists.
void load_clouds(bool hold_legend);
void unload_clouds();
void open_cloud_legend(bool only_if_remembered);
void load_sst(bool hold_legend);
void unload_sst();
void open_sst_legend(bool only_if_remembered);
void forget_legend(const frame_legend* legend);
// The server answers again: both layers ask for what they lack (history_layer::ask_again).
void ask_history_again();
