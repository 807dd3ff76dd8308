// The history loaders of the cloud and sea-surface-temperature layers: each reads its layer's history list,
// keeps the newest frames in the file cache, requests missing ones and, on a thread of its own, decodes one
// frame at a time into one of two frame buffers while the UI thread shows the other. The loader thread only
// ever writes the buffer not shown; a frame of another size is handed over whole and the UI thread puts it
// in place, so the buffers change shape only on the UI thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/tile_address.h"

class offscreen_image;

// Reads the frame ids of a history list: the "id" attribute of every element at the path
// ("cloud_hist/cloud"). A broken list gives the ids read before the error; the error goes to the standard
// error stream.
class hist_parser {
  public:
    explicit hist_parser(std::string path) : path_(std::move(path)) {}
    void operator()(std::istream& in, std::set<std::string>& ids) const;

  private:
    std::string path_;
};

// Which cached files belong to a layer's history, so that those its list no longer names can be removed.
using frame_id_test = std::function<bool(const std::string& cache_id)>;
// Cloud frames are named by a Julian day ("2460001_5.jpg"): digits, one "_", digits, an extension.
bool is_julian_frame_name(const std::string& id);

class history_animator {
  public:
    // frame_count gives the history span setting (frames to keep); the buffers belong to the caller and must
    // outlive the animator. The thread starts with start().
    history_animator(tile_kind kind, std::function<int()> frame_count, offscreen_image& buffer0,
                     offscreen_image& buffer1, std::string list_id, hist_parser parser,
                     frame_id_test is_frame, int depth);
    ~history_animator();
    history_animator(const history_animator&) = delete;
    history_animator& operator=(const history_animator&) = delete;

    void start();

    // UI thread. A frame (or the list) reached the file cache.
    void frame_arrived(const std::string& id);
    // The index of the buffer holding the next frame, or -1 when none is ready; last is set when that frame
    // ends the cycle. That buffer counts as shown from now on. When the frame brought a new size or depth,
    // both buffers were made anew and reshaped is set: rows bound to them must be bound again.
    int take_frame(bool& last, std::string& id, bool* reshaped = nullptr);
    void refresh_list();
    // UI thread: asks for every frame of the span that the cache lacks, never one that could not be decoded.
    void request_missing_frames();
    void reset();
    // Stops the cycle and frees both buffers (the layer was switched off; no row points into them).
    void release_buffers();
    // Cancels the downloads of every frame of the current list.
    void cancel_fetches();

    // How missing frames are asked for; the globe's request unless replaced.
    std::function<void(const tile_address&)> request_tile;

    const std::string& list_id() const { return list_id_; }
    // UI thread: the links table names the list; it may change between loads.
    void set_list_id(std::string id) { list_id_ = std::move(id); }
    tile_kind kind() const { return kind_; }
    const std::set<std::string>& history() const { return history_; }
    std::set<std::string> wanted();

  private:
    enum class load_result { loaded, missing, broken };

    void thread_main();
    void add_wanted(const std::vector<std::string>& ids);
    std::string choose_next_frame();
    load_result load_frame(const std::string& id, const std::string& format, offscreen_image& frame) const;
    void place_frame(const std::string& id, std::unique_ptr<offscreen_image> frame);
    void forget_pending_frames();

    bool stop_ = false;
    bool last_frame_ = false;
    // The buffer the UI thread took last, -1 while none is shown; the loader writes only the other one.
    int shown_ = -1;
    // Raised whenever frames being loaded must be thrown away (a new list, the layer switched off).
    std::uint64_t epoch_ = 0;
    tile_kind kind_;
    std::function<int()> frame_count_;
    int depth_;
    std::string format_;
    std::string last_id_;
    std::string list_id_;
    hist_parser parser_;
    frame_id_test is_frame_;
    std::set<std::string> wanted_;
    std::set<std::string> history_;  // UI thread only
    // The newest frame the list names: its size and depth are the ones the others must have.
    std::string newest_id_;
    // Frames that could not be decoded: removed from the cache and never asked for again in this run.
    std::set<std::string> refused_;
    // Frames of another size than the buffers: kept in the cache, tried again when the size changes.
    std::set<std::string> mismatched_;
    std::deque<int> ready_buffers_;
    std::deque<std::string> ready_ids_;
    offscreen_image* buffers_[2];
    // A ready frame whose size or depth differs from the buffers' (or the first one): take_frame makes
    // both buffers anew from it.
    std::unique_ptr<offscreen_image> reshaping_frame_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::thread thread_;
};
