#include "engine/history_loader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/camera_state.h"
#include "engine/globe.h"
#include "engine/tile_fetch.h"
#include "engine/tile_overlay.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/xml_tree.h"
#include "imaging/offscreen_image.h"
#include "store/local_store.h"

void hist_parser::operator()(std::istream& in, std::set<std::string>& ids) const {
    try {
        xml_parse_status status;
        xml_node_ptr root = xml_parse_tree(in, status);
        if (!status.ok_) report_error(status.error_);
        for (const xml_node_ptr& node : root->find_all(path_))
            ids.insert(node->attribute("id"));
    } catch (const dom_error& e) {
        report_error(e.what());
    }
}

bool is_julian_frame_name(const std::string& id) {
    const std::size_t underscore = id.find('_');
    const std::size_t dot = id.rfind('.');
    if (underscore == 0 || underscore == std::string::npos || dot == std::string::npos ||
        dot <= underscore + 1 || dot + 1 >= id.size())
        return false;
    auto digits = [&](std::size_t from, std::size_t to) {
        return std::all_of(id.begin() + static_cast<std::ptrdiff_t>(from),
                           id.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(0, underscore) && digits(underscore + 1, dot);
}

history_animator::history_animator(tile_kind kind, std::function<int()> frame_count, offscreen_image& buffer0,
                                   offscreen_image& buffer1, std::string list_id, hist_parser parser,
                                   frame_id_test is_frame, int depth)
    : request_tile([](const tile_address& a) {
          if (globe* g = globe::instance()) g->request_tile(a);
      }),
      kind_(kind),
      frame_count_(std::move(frame_count)),
      depth_(depth),
      list_id_(std::move(list_id)),
      parser_(std::move(parser)),
      is_frame_(std::move(is_frame)),
      buffers_{&buffer0, &buffer1} {}

history_animator::~history_animator() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cond_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void history_animator::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { thread_main(); });
}

void history_animator::frame_arrived(const std::string& id) {
    if (id == list_id_) {
        refresh_list();
        return;
    }
    add_wanted({id});
}

int history_animator::take_frame(bool& last, std::string& id, bool* reshaped) {
    int index = -1;
    bool made_anew = false;
    {
        std::lock_guard lock(mutex_);
        if (!ready_buffers_.empty()) {
            index = ready_buffers_.front();
            ready_buffers_.pop_front();
            id = ready_ids_.front();
            ready_ids_.pop_front();
            last = last_frame_;
            if (reshaping_frame_) {
                // The loader waits while a frame is ready, so neither buffer is being written now.
                for (offscreen_image* b : buffers_)
                    b->copy_from(*reshaping_frame_);
                reshaping_frame_.reset();
                made_anew = true;
                // Frames passed over for the old size may fit the new one.
                wanted_.insert(mismatched_.begin(), mismatched_.end());
                mismatched_.clear();
            }
            shown_ = index;
        }
    }
    if (reshaped) *reshaped = made_anew;
    cond_.notify_all();
    return index;
}

void history_animator::forget_pending_frames() {
    wanted_.clear();
    ready_buffers_.clear();
    ready_ids_.clear();
    mismatched_.clear();  // the next list names again what is wanted
    reshaping_frame_.reset();
    ++epoch_;
}

void history_animator::reset() {
    {
        std::lock_guard lock(mutex_);
        forget_pending_frames();
    }
    cond_.notify_all();
}

void history_animator::release_buffers() {
    {
        std::lock_guard lock(mutex_);
        forget_pending_frames();
        last_id_.clear();
        shown_ = -1;
        for (offscreen_image* b : buffers_)
            b->release();
    }
    cond_.notify_all();
}

std::set<std::string> history_animator::wanted() {
    std::lock_guard lock(mutex_);
    return wanted_;
}

void history_animator::refresh_list() {
    std::stringstream list;
    if (!file_cache_get(list_id_, list)) return;
    reset();
    history_.clear();
    parser_(list, history_);
    history_.erase(std::string());
    {
        std::lock_guard lock(mutex_);
        newest_id_ = history_.empty() ? std::string() : *history_.rbegin();
    }

    // Frames of this layer that the list no longer names are removed. A list that names nothing (broken or
    // empty) removes nothing, so a bad download never empties the cache.
    if (!history_.empty()) {
        std::vector<std::string> cached, stale;
        file_cache_list("", cached);
        for (const std::string& id : cached)
            if (id != list_id_ && is_frame_(id) && !history_.count(id)) stale.push_back(id);
        if (!stale.empty()) file_cache_remove_list(stale);
    }

    // The cached frames join the cycle together, so the loader starts from the oldest of them rather than
    // from whichever was added first.
    std::vector<std::string> cached_frames;
    int left = frame_count_ ? frame_count_() : 1;
    for (auto it = history_.rbegin(); it != history_.rend() && left > 0; ++it, --left)
        if (file_cache_contains(*it)) cached_frames.push_back(*it);
    request_missing_frames();
    add_wanted(cached_frames);
}

void history_animator::request_missing_frames() {
    if (!request_tile) return;
    std::set<std::string> refused;
    {
        std::lock_guard lock(mutex_);
        refused = refused_;
    }
    int left = frame_count_ ? frame_count_() : 1;
    for (auto it = history_.rbegin(); it != history_.rend() && left > 0; ++it, --left)
        if (!refused.count(*it) && !file_cache_contains(*it)) request_tile(tile_address(kind_, *it));
}

void history_animator::add_wanted(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& id : ids) {
            if (refused_.count(id)) continue;
            wanted_.insert(id);
            if (format_.empty()) {
                const std::size_t dot = id.rfind('.');
                format_ = dot == std::string::npos ? id : id.substr(dot + 1);
            }
        }
    }
    cond_.notify_all();
}

void history_animator::cancel_fetches() {
    for (const std::string& id : history_)
        cancel_tile_fetch(id);
}

std::string history_animator::choose_next_frame() {
    auto it = wanted_.find(last_id_);
    if (it == wanted_.end())
        it = wanted_.begin();
    else if (++it == wanted_.end())
        it = wanted_.begin();
    last_frame_ = std::next(it) == wanted_.end();
    return *it;
}

history_animator::load_result history_animator::load_frame(const std::string& id, const std::string& format,
                                                           offscreen_image& frame) const {
    std::ostringstream out;
    if (!file_cache_get(id, out)) return load_result::missing;
    const std::string bytes = out.str();
    if (!frame.load_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), format, depth_))
        return load_result::broken;
    // A sea-temperature frame covers the surface tiles' sea, so it carries what is burnt into that sea:
    // plate borders, ocean names, the sun's shading, storm and iceberg tracks.
    if (depth_ == 16) burn_overlays(frame, tile_address(kind_, id), overlay_flags);
    return load_result::loaded;
}

// Under the lock. The frame goes into the buffer not shown when it has the buffers' size and depth; a
// frame of another shape is handed over whole when it is the first one or the newest of the list (the
// server changed its frames), and passed over otherwise.
void history_animator::place_frame(const std::string& id, std::unique_ptr<offscreen_image> frame) {
    const int target_index = shown_ < 0 ? 0 : 1 - shown_;
    offscreen_image& target = *buffers_[target_index];
    const bool fits = !target.empty() && frame->width() == target.width() &&
                      frame->height() == target.height() && frame->depth() == target.depth();
    if (fits) {
        const std::size_t row =
            static_cast<std::size_t>(frame->width()) * static_cast<std::size_t>(frame->depth()) / 8;
        for (int y = 0; y < frame->height(); ++y)
            std::memcpy(target.pixels() + static_cast<std::ptrdiff_t>(y) * target.row_bytes(),
                        frame->pixels() + static_cast<std::ptrdiff_t>(y) * frame->row_bytes(), row);
        if (frame->depth() == 8) target.pixmap()->color_table() = frame->pixmap()->color_table();
    } else if (target.empty() || id == newest_id_) {
        reshaping_frame_ = std::move(frame);
    } else {
        report_warning("history frame " + id + " differs from the newest frame; passed over");
        mismatched_.insert(id);
        wanted_.erase(id);
        return;
    }
    ready_buffers_.push_back(target_index);
    ready_ids_.push_back(id);
    last_id_ = id;
}

void history_animator::thread_main() {
    db::open_thread_connection();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        cond_.wait_for(lock, std::chrono::seconds(10),
                       [this] { return stop_ || (!wanted_.empty() && ready_buffers_.empty()); });
        if (stop_ || wanted_.empty() || !ready_buffers_.empty()) continue;
        const std::string id = choose_next_frame();
        const std::string format = format_;
        const std::uint64_t epoch = epoch_;
        // Reading and decoding happen outside the lock, into a picture of the loader's own.
        lock.unlock();
        auto frame = std::make_unique<offscreen_image>();
        load_result result = load_result::missing;
        try {
            // The database reset's gate: no frame is read from a file being rebuilt.
            db::work_pass pass;
            result = load_frame(id, format, *frame);
            if (result == load_result::broken) file_cache_remove(id);
        } catch (const std::exception& e) {
            report_error("history frame " + id + ": " + e.what());
        }
        lock.lock();
        if (result == load_result::broken) refused_.insert(id);
        if (epoch != epoch_) continue;  // the list changed or the layer went off meanwhile
        if (result == load_result::loaded)
            place_frame(id, std::move(frame));
        else
            wanted_.erase(id);
    }
    lock.unlock();
    db::close_thread_connection();
}
