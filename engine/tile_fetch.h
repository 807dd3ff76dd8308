// Downloads of surface tiles and history files into the file cache: one job per tile at a time, the
// bookkeeping of running fetches, and a back-off for tiles whose downloads arrive but cannot be decoded.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/tile_address.h"
#include "foundation/job.h"

class tile_pipeline;

// How a pipeline's fetch jobs reach the thread pool and find their URLs; handed to the pipeline when it is
// made. The standard ones are the connection monitor's submit and cancel and the server session's names.
struct tile_fetch_services {
    // The pool's job id, or 0 when the job did not go to the pool.
    std::function<int(std::shared_ptr<job>, bool run_now)> submit;
    std::function<void(int job_id)> cancel;
    tile_url_resolver resolve_resource;
};
tile_fetch_services standard_tile_fetch_services();

// The Julian day stored as the cache time of a tile whose reply carries no modification time: the last
// midnight UTC before the pipeline started.
double tile_time_fallback();
void set_tile_time_fallback(double julian_day);

// UI thread: starts the download of the tile through the pipeline's fetch services unless one is running, or
// (refresh clear) the file cache already holds it, or its last download could not be decoded and its back-off
// has not run out.
void post_tile_fetch(const tile_address& address, tile_pipeline& pipeline);
// Cancels the running or queued fetch of the cache id, through the services that took it; true when there
// was one.
bool cancel_tile_fetch(const std::string& cache_id);
bool fetch_in_flight(const std::string& cache_id);
std::size_t fetches_in_flight_count();

// A downloaded tile passed the image check but failed to decode: keep it from being fetched again at every
// render for a while, longer after each failure.
void note_decode_failure(const std::string& cache_id);
bool in_decode_backoff(const std::string& cache_id);
// Forgets every running fetch and back-off (tests, and the engine when the globe goes).
void reset_tile_fetches();

class tile_fetch_job : public job {
  public:
    // Takes the pipeline's URL names along: the pipeline may go while the job waits.
    tile_fetch_job(tile_address address, tile_pipeline* pipeline);
    void run(progress_listener& listener) override;

  private:
    tile_address address_;
    tile_pipeline* pipeline_;
    tile_url_resolver resolve_;
};

// Shows a text in the view for 10 seconds; posted to the UI thread by the fetch jobs.
class status_notice_job : public job {
  public:
    explicit status_notice_job(std::string text) : text_(std::move(text)) {}
    void run(progress_listener& listener) override;

  private:
    std::string text_;
};
