// The history loaders of the cloud and sea-surface-temperature layers: each reads its layer's history list,
// keeps the newest frames in the file cache, requests missing ones and, on a thread of its own, decodes one
// frame at a time into one of two frame buffers while the UI thread shows the other.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <istream>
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
    history_animator(int kind, std::function<int()> frame_count, offscreen_image& buffer0,
                     offscreen_image& buffer1, std::string list_id, hist_parser parser,
                     frame_id_test is_frame, int depth);
    ~history_animator();
    history_animator(const history_animator&) = delete;
    history_animator& operator=(const history_animator&) = delete;

    void start();

    // UI thread. A frame (or the list) reached the file cache.
    void frame_arrived(const std::string& id);
    // The index of the buffer holding the next frame, or -1 when none is ready; last is set when that frame
    // ends the cycle.
    int take_frame(bool& last, std::string& id);
    void refresh_list();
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
    int kind() const { return kind_; }
    const std::set<std::string>& history() const { return history_; }
    std::set<std::string> wanted();

  private:
    void thread_main();
    void add_wanted(const std::vector<std::string>& ids);
    std::string choose_next_frame();
    bool load_frame(const std::string& id);
    bool decode_into_buffer(const std::string& id, const std::string& bytes);

    bool stop_ = false;
    bool last_frame_ = false;
    int next_buffer_ = 0;
    int kind_;
    std::function<int()> frame_count_;
    int depth_;
    std::string format_;
    std::string last_id_;
    std::string list_id_;
    hist_parser parser_;
    frame_id_test is_frame_;
    std::set<std::string> wanted_;
    std::set<std::string> history_;  // UI thread only
    std::deque<int> ready_buffers_;
    std::deque<std::string> ready_ids_;
    offscreen_image* buffers_[2];
    // Size and depth of the first frame decoded; every later frame must match, because the globe's row
    // nodes point into the buffers.
    bool described_ = false;
    int frame_width_ = 0;
    int frame_height_ = 0;
    int frame_depth_ = 0;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::thread thread_;
};
