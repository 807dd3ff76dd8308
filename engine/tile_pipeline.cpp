#include "engine/tile_pipeline.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <tuple>

#include "engine/globe.h"
#include "engine/globe_hooks.h"
#include "engine/tile_fetch.h"
#include "engine/tile_overlay.h"
#include "foundation/db/database.h"
#include "foundation/julian.h"
#include "imaging/offscreen_image.h"
#include "store/local_store.h"

namespace {

std::atomic<tile_pipeline*> pipeline_instance{nullptr};

tile_image bare(const tile_address& address) {
    tile_image t;
    t.address = address;
    return t;
}

bool is_history_kind(int kind) {
    return kind == tile_kind::clouds || kind == tile_kind::sst;
}

}  // namespace

pipeline_item::pipeline_item(tile_image t) : tile(std::move(t)), cache_id(tile_cache_id(tile.address)) {}

bool pipeline_order::operator()(const pipeline_item& x, const pipeline_item& y) const {
    const tile_address& a = x.tile.address;
    const tile_address& b = y.tile.address;
    // Named history frames share level, row and column; their names keep them apart.
    return std::tie(b.level, a.row, a.column, a.kind, a.name) <
           std::tie(a.level, b.row, b.column, b.kind, b.name);
}

// ---- worker_queue ----

worker_queue::worker_queue(handler stage) : handler_(std::move(stage)) {
    thread_ = std::thread([this] { thread_main(); });
}

worker_queue::~worker_queue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cond_.notify_all();
    thread_.join();
}

bool worker_queue::push(pipeline_item item) {
    bool inserted;
    {
        std::lock_guard lock(mutex_);
        inserted = items_.insert(std::move(item)).second;
    }
    if (inserted) cond_.notify_one();
    return inserted;
}

std::size_t worker_queue::size() {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void worker_queue::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (items_.empty() && !busy_); });
}

void worker_queue::thread_main() {
    try {
        db::get_connection();
    } catch (const db::db_error& e) {
        // The stages retry on their own when they reach the database.
        std::cerr << e.what() << std::endl;
    }
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (items_.empty()) {
            idle_.notify_all();
            cond_.wait_for(lock, std::chrono::seconds(10), [this] { return stop_ || !items_.empty(); });
            continue;
        }
        const pipeline_item item = *items_.begin();
        busy_ = true;
        lock.unlock();
        try {
            handler_(item);
        } catch (const std::exception& e) {
            std::cerr << "error: " << item.cache_id << ": " << e.what() << std::endl;
        }
        lock.lock();
        busy_ = false;
        items_.erase(item);
    }
    idle_.notify_all();
    lock.unlock();
    db::close_thread_connection();
}

// ---- tile_pipeline ----

tile_pipeline::tile_pipeline() : deliver(deliver_tile_result) {
    map_image_ = std::make_unique<worker_queue>([this](const pipeline_item& i) { block_overlay(i); });
    map_data_ = std::make_unique<worker_queue>([this](const pipeline_item& i) { block_decompress(i); });
    map_spec_ = std::make_unique<worker_queue>([this](const pipeline_item& i) { block_loader(i); });
    pipeline_instance = this;
    set_tile_time_fallback(std::floor(julian_now() + 0.5) - 0.5);
    globe_hooks::load_from_cache = [this](const tile_address& a) { load_from_cache(a); };
    globe_hooks::post_tile_fetch = [this](const tile_address& a) { post_tile_fetch(a, *this); };
    globe_hooks::requeue_overlay = [this](const tile_image& t) { requeue_overlay(t); };
    globe_hooks::cancel_tile_fetch = [](const std::string& id) { cancel_tile_fetch(id); };
}

tile_pipeline::~tile_pipeline() {
    {
        std::lock_guard lock(instance_mutex());
        tile_pipeline* self = this;
        pipeline_instance.compare_exchange_strong(self, nullptr);
    }
    globe_hooks::load_from_cache = [](const tile_address&) {};
    globe_hooks::post_tile_fetch = [](const tile_address&) {};
    globe_hooks::requeue_overlay = [](const tile_image&) {};
    globe_hooks::cancel_tile_fetch = [](const std::string&) {};
    map_spec_.reset();
    map_data_.reset();
    map_image_.reset();
}

std::mutex& tile_pipeline::instance_mutex() {
    static std::mutex m;
    return m;
}

tile_pipeline* tile_pipeline::instance() {
    return pipeline_instance;
}

void tile_pipeline::load_from_cache(const tile_address& address) {
    map_spec_->push(pipeline_item(bare(address)));
}

void tile_pipeline::push_encoded(const tile_image& tile, const std::string& cache_id) {
    map_data_->push(pipeline_item(tile, cache_id));
}

void tile_pipeline::requeue_overlay(const tile_image& tile) {
    map_image_->push(pipeline_item(tile));
}

void tile_pipeline::wait_idle() {
    // A later stage may be fed by an earlier one while we wait; two rounds settle it.
    for (int round = 0; round < 2; ++round) {
        map_spec_->wait_idle();
        map_data_->wait_idle();
        map_image_->wait_idle();
    }
}

void tile_pipeline::block_loader(const pipeline_item& item) {
    if (is_history_kind(item.tile.address.kind)) {
        // The history loaders read such files from the cache themselves.
        deliver_result(pipeline_item(bare(item.tile.address), item.cache_id));
        return;
    }
    std::ostringstream out;
    if (!file_cache_get(item.cache_id, out)) return;
    auto file = std::make_shared<const std::string>(std::move(out).str());
    push_encoded(tile_image(item.tile.address, file), item.cache_id);
}

void tile_pipeline::block_decompress(const pipeline_item& item) {
    const auto* file = item.tile.encoded();
    auto image = std::make_shared<offscreen_image>();
    const bool decoded = file && *file &&
                         image->load_bytes(reinterpret_cast<const std::uint8_t*>((*file)->data()),
                                           (*file)->size(), tile_format(item.tile.address), 16);
    if (!decoded) {
        std::cerr << "error: " << item.cache_id << std::endl;
        file_cache_remove(item.cache_id);
        note_decode_failure(item.cache_id);
        return;
    }
    tile_image decoded_tile(item.tile.address, tile_image::decoded_image(tile_pixels::of_image(image)));
    map_image_->push(pipeline_item(std::move(decoded_tile), item.cache_id));
}

void tile_pipeline::block_overlay(const pipeline_item& item) {
    pipeline_item done = item;
    tile_address& address = done.tile.address;
    try {
        if (const auto* pixels = done.tile.decoded(); pixels && *pixels && (*pixels)->image)
            burn_overlays(*(*pixels)->image, address, address.pending_overlays);
    } catch (...) {
        std::cerr << "error in overlay" << std::endl;
    }
    address.commit_overlays();
    deliver_result(done);
}

void tile_pipeline::deliver_result(const pipeline_item& item) {
    if (item.tile.address.kind == tile_kind::base && item.cache_id != tile_cache_id(item.tile.address)) {
        // Made for the map style shown before the last change; the new style's tile is on its way.
        return;
    }
    if (deliver) deliver(item.tile);
}

void deliver_tile_result(const tile_image& tile) {
    if (globe* g = globe::instance()) g->post_loaded_tile(tile);
}
