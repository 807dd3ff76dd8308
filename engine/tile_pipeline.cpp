/*
 * Moves surface tiles through three ordered stages on three shared worker threads: a cache read, a
 * decode and an overlay burn. Each stage hands its result on by pushing into worker_stages, and
 * the last stage delivers to the function the owner installed. Per-stage sets ordered by
 * pipeline_order collapse equal tiles into one and serve finer levels first. A tile that cannot be
 * read or decoded is still delivered, bare, so its set can forget the request.
 */
#include "engine/tile_pipeline.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <tuple>

#include "engine/tile_fetch.h"
#include "engine/tile_overlay.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "imaging/offscreen_image.h"
#include "store/local_store.h"

namespace {

// Set by the constructor; the destructor clears it only while it still points at that pipeline, so
// destroying an older pipeline cannot clear a newer one.
std::atomic<tile_pipeline*> pipeline_instance{nullptr};

// A tile carrying only its address, with no file or image.
tile_image bare(const tile_address& address) {
    tile_image t;
    t.address = address;
    return t;
}

bool is_history_kind(tile_kind kind) {
    return kind == tile_kind::clouds || kind == tile_kind::sst;
}

}  // namespace

pipeline_item::pipeline_item(tile_image t) : tile(std::move(t)), cache_id(tile_cache_id(tile.address)) {}

// b.level sits on the left and a.level on the right, so levels compare descending and the rest
// ascending: a level 5 tile sorts before a level 3 tile whatever their rows.
bool pipeline_order::operator()(const pipeline_item& x, const pipeline_item& y) const {
    const tile_address& a = x.tile.address;
    const tile_address& b = y.tile.address;
    // Named history frames share level, row and column; their names keep them apart.
    return std::tie(b.level, a.row, a.column, a.kind, a.name) <
           std::tie(a.level, b.row, b.column, b.kind, b.name);
}

// ---- worker_stages ----

worker_stages::worker_stages(std::vector<handler> stages, int threads) {
    // Every stage is in place before any thread starts, so stages_ never grows while threads read
    // it.
    for (handler& h : stages)
        stages_.push_back({std::move(h), {}, {}, {}});
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { thread_main(); });
}

worker_stages::~worker_stages() {
    stop();
}

void worker_stages::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cond_.notify_all();
    // joinable skips threads already joined, so the destructor's stop after an explicit one does
    // nothing more.
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

bool worker_stages::push(int stage, pipeline_item item) {
    bool inserted;
    {
        std::lock_guard lock(mutex_);
        stage_items& st = stages_[static_cast<std::size_t>(stage)];
        // An item equal to one being run goes to after and cannot be taken until the running one
        // is erased; set insertion keeps an existing equal item and drops the new one.
        auto& into = st.busy.count(item) ? st.after : st.items;
        inserted = into.insert(std::move(item)).second;
    }
    // Threads are only woken when there is something new to take.
    if (inserted) cond_.notify_one();
    return inserted;
}

std::size_t worker_stages::size(int stage) {
    std::lock_guard lock(mutex_);
    const stage_items& st = stages_[static_cast<std::size_t>(stage)];
    // A busy item stays in items until its run ends, so it is counted here too.
    return st.items.size() + st.after.size();
}

bool worker_stages::idle() const {
    // Called with mutex_ held. after needs no check: an item waits there only while its twin is
    // busy, and that twin is still in items.
    if (running_ != 0) return false;
    for (const stage_items& s : stages_)
        if (!s.items.empty()) return false;
    return true;
}

void worker_stages::wait_idle() {
    std::unique_lock lock(mutex_);
    // Also returns once stop_ is set, so no waiter stays blocked after the threads end.
    idle_.wait(lock, [this] { return stop_ || idle(); });
}

bool worker_stages::take(int& stage, pipeline_item& item) {
    // Scanning from the last stage down lets decoded tiles finish before new files are read; busy
    // items are passed over so one tile never runs twice at once.
    for (int s = static_cast<int>(stages_.size()) - 1; s >= 0; --s) {
        stage_items& st = stages_[static_cast<std::size_t>(s)];
        for (const pipeline_item& candidate : st.items) {
            if (st.busy.count(candidate)) continue;
            st.busy.insert(candidate);
            stage = s;
            // A copy: the element stays in its set so equal pushes go to after, and it is erased
            // by value once the run ends.
            item = candidate;
            return true;
        }
    }
    return false;
}

void worker_stages::thread_main() {
    // Each worker has its own database connection, opened before taking work and closed after the
    // loop.
    db::open_thread_connection();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        int stage = 0;
        pipeline_item item;
        if (!take(stage, item)) {
            // With nothing to take, an idle pipeline wakes wait_idle; the timed wait rescans the
            // sets at least every 10 seconds even without a notify.
            if (idle()) idle_.notify_all();
            cond_.wait_for(lock, std::chrono::seconds(10));
            continue;
        }
        // Raised before the lock is dropped, so idle() cannot report true while this item runs.
        ++running_;
        lock.unlock();
        // A throwing stage is only reported with the item's cache id; the item is still erased
        // below and not retried.
        try {
            db::work_pass pass;
            stages_[static_cast<std::size_t>(stage)].run(item);
        } catch (const std::exception& e) {
            report_error("error: " + item.cache_id + ": " + e.what());
        }
        lock.lock();
        --running_;
        stage_items& st = stages_[static_cast<std::size_t>(stage)];
        st.busy.erase(item);
        st.items.erase(item);
        // The twin pushed during the run becomes takeable only now.
        if (auto twin = st.after.find(item); twin != st.after.end())
            st.items.insert(std::move(st.after.extract(twin).value()));
        // What this item's stage pushed may be waiting for a thread that went to sleep meanwhile.
        cond_.notify_all();
    }
    // Wakes wait_idle callers on the way out; their predicate now sees stop_.
    idle_.notify_all();
    lock.unlock();
    db::close_thread_connection();
}

// ---- tile_pipeline ----

tile_pipeline::tile_pipeline(tile_fetch_services fetch) : fetch_(std::move(fetch)) {
    // The handler order must match map_spec, map_data and map_image, since push and take index
    // stages by those numbers.
    stages_ = std::make_unique<worker_stages>(
        std::vector<worker_stages::handler>{[this](const pipeline_item& i) { block_loader(i); },
                                            [this](const pipeline_item& i) { block_decompress(i); },
                                            [this](const pipeline_item& i) { block_overlay(i); }},
        3);
    pipeline_instance = this;
    // Julian days begin at noon, so floor(jd + 0.5) - 0.5 is the latest midnight: 100.3 gives
    // floor(100.8) - 0.5 = 99.5, and 100.7 gives 100.5.
    set_tile_time_fallback(std::floor(julian_now() + 0.5) - 0.5);
}

tile_pipeline::~tile_pipeline() {
    {
        std::lock_guard lock(instance_mutex());
        tile_pipeline* self = this;
        // Done under the mutex fetch jobs hold while handing a tile over, so a job taking it
        // afterwards no longer finds this pipeline.
        pipeline_instance.compare_exchange_strong(self, nullptr);
    }
    // A stage still running hands its tile on through stages_, so the threads end before it goes.
    stages_->stop();
    stages_.reset();
}

std::mutex& tile_pipeline::instance_mutex() {
    static std::mutex m;
    return m;
}

tile_pipeline* tile_pipeline::instance() {
    return pipeline_instance;
}

void tile_pipeline::load_from_cache(const tile_address& address) {
    // The cache id is computed from the address here, at entry; a false push means the same tile
    // is already queued and merges with it.
    stages_->push(map_spec, pipeline_item(bare(address)));
}

void tile_pipeline::push_encoded(const tile_image& tile, const std::string& cache_id) {
    // Keeps the caller's cache id rather than recomputing it from the tile's address.
    stages_->push(map_data, pipeline_item(tile, cache_id));
}

void tile_pipeline::requeue_overlay(const tile_image& tile) {
    // The cache id is recomputed from the tile's current address.
    stages_->push(map_image, pipeline_item(tile));
}

bool tile_pipeline::is_cached(const std::string& cache_id) {
    return file_cache_contains(cache_id);
}

void tile_pipeline::fetch(const tile_address& address) {
    post_tile_fetch(address, *this);
}

void tile_pipeline::cancel_fetch(const std::string& cache_id) {
    cancel_tile_fetch(cache_id);
}

void tile_pipeline::wait_idle() {
    stages_->wait_idle();
}

void tile_pipeline::block_loader(const pipeline_item& item) {
    // History frames are delivered bare at once, without reading the cache.
    if (is_history_kind(item.tile.address.kind)) {
        // The history loaders read such files from the cache themselves.
        deliver_result(pipeline_item(bare(item.tile.address), item.cache_id));
        return;
    }
    std::ostringstream out;
    // A cache miss is also delivered bare, so the set drops its pending entry.
    if (!file_cache_get(item.cache_id, out)) {
        deliver_result(pipeline_item(bare(item.tile.address), item.cache_id));
        return;
    }
    // Shared and const, so the decoder's copy of the item shares the bytes instead of duplicating
    // them.
    auto file = std::make_shared<const std::string>(std::move(out).str());
    push_encoded(tile_image(item.tile.address, file), item.cache_id);
}

void tile_pipeline::block_decompress(const pipeline_item& item) {
    const auto* file = item.tile.encoded();
    auto image = std::make_shared<offscreen_image>();
    // Both the pointer and the file it holds must be non-null before load_bytes reads them.
    const bool decoded = file && *file &&
                         image->load_bytes(reinterpret_cast<const std::uint8_t*>((*file)->data()),
                                           (*file)->size(), tile_format(item.tile.address), 16);
    if (!decoded) {
        report_error("error: " + item.cache_id);
        // Removing the bad file keeps a later load from decoding the same bytes again.
        file_cache_remove(item.cache_id);
        note_decode_failure(item.cache_id);
        // Without a picture the tile's set forgets it, so a later request may try again.
        deliver_result(pipeline_item(bare(item.tile.address), item.cache_id));
        return;
    }
    tile_image decoded_tile(item.tile.address, tile_image::decoded_image(tile_pixels::of_image(image)));
    // Keeps the entry cache id so deliver_result can still spot a stale base tile.
    stages_->push(map_image, pipeline_item(std::move(decoded_tile), item.cache_id));
}

void tile_pipeline::block_overlay(const pipeline_item& item) {
    // A copy, since item is const and the overlay bits live in the address.
    pipeline_item done = item;
    tile_address& address = done.tile.address;
    try {
        if (const auto* pixels = done.tile.decoded(); pixels && *pixels && (*pixels)->image)
            burn_overlays(*(*pixels)->image, address, address.pending_overlays);
    } catch (...) {
        report_error("error in overlay");
    }
    // Reached even when burning threw, so the tile is still committed and delivered instead of the
    // exception ending the stage.
    address.commit_overlays();
    deliver_result(done);
}

void tile_pipeline::deliver_result(const pipeline_item& item) {
    // For example, a base tile entered under one style's id whose address now yields another id is
    // dropped here.
    if (item.tile.address.kind == tile_kind::base && item.cache_id != tile_cache_id(item.tile.address)) {
        // Made for the map style shown before the last change; the new style's tile is on its way.
        return;
    }
    // Runs on a worker thread; with no function installed the tile is dropped.
    if (deliver) deliver(item.tile);
}
