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
#include <vector>

#include "engine/tile_fetch.h"
#include "engine/tile_image.h"
#include "engine/tile_stages.h"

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

// Ordered sets of pending items, one per stage, and the threads that hand them one at a time to their
// stage functions. Every thread serves every stage, the last stage first, so that whichever stage is the
// slowest at the moment gets all the threads. An item stays in its set while it is processed; the same tile
// pushed meanwhile carries newer bytes or overlay bits, so it waits aside and runs once the one in progress
// is done. No lock is held while a stage function runs, so pushing never waits for a decode.
class worker_stages {
  public:
    using handler = std::function<void(const pipeline_item&)>;
    worker_stages(std::vector<handler> stages, int threads);
    ~worker_stages();
    worker_stages(const worker_stages&) = delete;
    // Ends the threads after the items they are running; what is queued stays queued.
    void stop();
    worker_stages& operator=(const worker_stages&) = delete;

    // Any thread. False when an equal item was already waiting in that stage (the waiting one is kept).
    bool push(int stage, pipeline_item item);
    // Items waiting or being processed in that stage.
    std::size_t size(int stage);
    // Blocks until every set is empty and nothing is being processed.
    void wait_idle();

  private:
    struct stage_items {
        handler run;
        std::set<pipeline_item, pipeline_order> items;
        std::set<pipeline_item, pipeline_order> busy;   // taken by a thread, still in items
        std::set<pipeline_item, pipeline_order> after;  // pushed while their twin was busy
    };
    // Under the lock: the first waiting item of the latest stage that has one.
    bool take(int& stage, pipeline_item& item);
    bool idle() const;
    void thread_main();

    bool stop_ = false;
    std::vector<stage_items> stages_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::condition_variable idle_;
    int running_ = 0;
    std::vector<std::thread> threads_;
};

// One stage with its own thread.
class worker_queue {
  public:
    explicit worker_queue(worker_stages::handler stage) : stages_({std::move(stage)}, 1) {}
    bool push(pipeline_item item) { return stages_.push(0, std::move(item)); }
    std::size_t size() { return stages_.size(0); }
    void wait_idle() { stages_.wait_idle(); }

  private:
    worker_stages stages_;
};

// The three stages (cache loader, decoder, overlays), their queues and three threads. One per globe, which
// owns it: the globe's cache loads, downloads and overlay re-runs feed it, and it delivers to the globe.
class tile_pipeline : public tile_stages {
  public:
    // The fetch services take the pipeline's downloads to the thread pool and name their URLs.
    explicit tile_pipeline(tile_fetch_services fetch = standard_tile_fetch_services());
    ~tile_pipeline() override;
    tile_pipeline(const tile_pipeline&) = delete;
    tile_pipeline& operator=(const tile_pipeline&) = delete;

    static tile_pipeline* instance();
    // Held while the instance is cleared at destruction, and by fetch jobs while they hand a tile over.
    static std::mutex& instance_mutex();

    // Stage entries: a cached tile by address, an encoded file, a decoded tile whose overlays are due.
    void load_from_cache(const tile_address& address) override;
    void push_encoded(const tile_image& tile, const std::string& cache_id);
    void requeue_overlay(const tile_image& tile) override;

    bool is_cached(const std::string& cache_id) override;
    // A download through the thread pool, whose tile goes on to the decoder.
    void fetch(const tile_address& address) override;
    void cancel_fetch(const std::string& cache_id) override;
    void deliver_to(std::function<void(const tile_image&)> arrivals) override {
        deliver = std::move(arrivals);
    }

    const tile_fetch_services& fetch_services() const { return fetch_; }

    // Blocks until all three stages are idle (tests and the benchmark).
    void wait_idle();

    // Where finished tiles go; nowhere until the owner says.
    std::function<void(const tile_image&)> deliver;

  private:
    void block_loader(const pipeline_item& item);
    void block_decompress(const pipeline_item& item);
    void block_overlay(const pipeline_item& item);
    void deliver_result(const pipeline_item& item);

    enum { map_spec = 0, map_data = 1, map_image = 2 };
    tile_fetch_services fetch_;
    std::unique_ptr<worker_stages> stages_;
};
