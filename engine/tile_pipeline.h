// The tile pipeline: three threads, each draining one ordered queue, that load surface tiles from the file
// cache, decode them into 16-bit images and burn the overlays in, then post them to the globe's arrivals.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/tile_image.h"

// One tile travelling through a stage, with the cache id it had when it entered the pipeline: a base tile
// whose id differs on delivery was made for a map style that is no longer shown.
struct pipeline_item {
    tile_image tile;
    std::string cache_id;

    pipeline_item() = default;
    explicit pipeline_item(tile_image t);
    pipeline_item(tile_image t, std::string id) : tile(std::move(t)), cache_id(std::move(id)) {}
};

// Finer levels first; within a level by row, then column, then kind, then name. Items equal in all of these
// are one item, whatever their images or overlay bits.
struct pipeline_order {
    bool operator()(const pipeline_item& a, const pipeline_item& b) const;
};

// An ordered set of pending items and the thread that hands them, one at a time, to the stage function. The
// item stays in the set while it is processed, so the same tile queued meanwhile is not processed twice;
// the set's lock is not held while the stage function runs, so pushing never waits for a decode.
class worker_queue {
  public:
    using handler = std::function<void(const pipeline_item&)>;
    explicit worker_queue(handler stage);
    ~worker_queue();
    worker_queue(const worker_queue&) = delete;
    worker_queue& operator=(const worker_queue&) = delete;

    // Any thread. False when an equal item was already waiting (or being processed).
    bool push(pipeline_item item);
    std::size_t size();
    // Blocks until the set is empty and nothing is being processed.
    void wait_idle();

  private:
    void thread_main();

    bool stop_ = false;
    handler handler_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::condition_variable idle_;
    std::set<pipeline_item, pipeline_order> items_;
    bool busy_ = false;
    std::thread thread_;
};

// The three stages and their queues. One per globe; while it exists it is what the globe's cache loads,
// downloads and overlay re-runs feed.
class tile_pipeline {
  public:
    tile_pipeline();
    ~tile_pipeline();
    tile_pipeline(const tile_pipeline&) = delete;
    tile_pipeline& operator=(const tile_pipeline&) = delete;

    static tile_pipeline* instance();
    // Held while the instance is cleared at destruction, and by fetch jobs while they hand a tile over.
    static std::mutex& instance_mutex();

    // Stage entries: a cached tile by address, an encoded file, a decoded tile whose overlays are due.
    void load_from_cache(const tile_address& address);
    void push_encoded(const tile_image& tile, const std::string& cache_id);
    void requeue_overlay(const tile_image& tile);

    // Blocks until all three stages are idle (tests and the benchmark).
    void wait_idle();

    // Where finished tiles go; the globe's arrival list unless replaced.
    std::function<void(const tile_image&)> deliver;

  private:
    void block_loader(const pipeline_item& item);
    void block_decompress(const pipeline_item& item);
    void block_overlay(const pipeline_item& item);
    void deliver_result(const pipeline_item& item);

    // Destroyed in reverse order: the overlay queue first, so no stage pushes into a queue already gone.
    std::unique_ptr<worker_queue> map_image_;
    std::unique_ptr<worker_queue> map_data_;
    std::unique_ptr<worker_queue> map_spec_;
};

// Hands a finished tile to the globe when one exists.
void deliver_tile_result(const tile_image& tile);
