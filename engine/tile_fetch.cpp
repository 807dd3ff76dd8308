/*
 * Runs tile downloads as pool jobs and keeps process-wide state under one mutex: a map from cache
 * id to running fetch, and a map of decode back-offs. post_tile_fetch, on the UI thread, checks
 * for a running fetch, a back-off and the file cache, enters the id before submitting the job and
 * then records the pool's job id. The job downloads through http_request, writes the bytes to the
 * file cache with a modification time, and hands the result on only if the pipeline that started
 * it is still the current one, checked under the pipeline's instance mutex. A guard in the job
 * removes its map entry on every way out.
 */
#include "engine/tile_fetch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/tile_pipeline.h"
#include "foundation/julian.h"
#include "foundation/thread_pool.h"
#include "platform/media/image_codec.h"
#include "store/connection_monitor.h"
#include "store/http_client.h"
#include "store/local_store.h"
#include "store/server_session.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The Julian day at which Unix time starts; reply times at or before it count as absent.
constexpr double unix_epoch_julian = 2440587.5;

// Cache id -> pool job id of the running fetch (0 while it is being submitted) and how to cancel it. The UI
// thread adds and cancels entries, finishing jobs on pool threads remove them.
struct fetch_entry {
    int job_id = 0;
    std::function<void(int job_id)> cancel;
};
std::mutex fetch_mutex;
std::map<std::string, fetch_entry> fetches_in_flight;

struct backoff {
    int failures = 0;
    clock_type::time_point retry_after;
};
// Also guarded by fetch_mutex; only reset_tile_fetches removes entries, so a tile's failure count
// keeps growing over repeated failures.
std::map<std::string, backoff> decode_failures;

constexpr std::chrono::seconds first_backoff{60};
constexpr std::chrono::seconds longest_backoff{3600};

double fallback_time = 0;  // set when the pipeline starts

void finish_fetch(const std::string& id) {
    std::lock_guard lock(fetch_mutex);
    fetches_in_flight.erase(id);
}

// Passing here is the image check the header refers to; a tile can pass and still fail to decode
// later.
bool looks_like_image(const std::string& bytes, const std::string& format) {
    media::image_info info;
    return media::describe_image(media::format_for_name(format),
                                 reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), info);
}

}  // namespace

double tile_time_fallback() {
    return fallback_time;
}

void set_tile_time_fallback(double julian_day) {
    fallback_time = julian_day;
}

void post_tile_fetch(const tile_address& address, tile_pipeline& pipeline) {
    const std::string id = tile_cache_id(address);
    if (id.empty()) return;
    {
        std::lock_guard lock(fetch_mutex);
        if (fetches_in_flight.count(id)) return;
        if (auto it = decode_failures.find(id);
            it != decode_failures.end() && clock_type::now() < it->second.retry_after)
            return;
    }
    // The file cache is checked outside the lock, so the emplace below checks again and two
    // callers that both got this far still start only one job.
    if (!address.refresh && file_cache_contains(id)) return;
    {
        // Entered before the job can run, so a job that finishes at once does not leave a stale entry.
        std::lock_guard lock(fetch_mutex);
        if (!fetches_in_flight.emplace(id, fetch_entry{0, pipeline.fetch_services().cancel}).second) return;
    }
    // Submitting runs outside the lock, since a job that runs and finishes before submit returns
    // takes fetch_mutex in finish_fetch.
    const int job_id =
        pipeline.fetch_services().submit(std::make_shared<tile_fetch_job>(address, &pipeline), false);
    std::lock_guard lock(fetch_mutex);
    auto it = fetches_in_flight.find(id);
    if (it == fetches_in_flight.end()) return;  // already finished
    // A job id of 0 means the job never reached the pool, so the entry is dropped and a later
    // request may try again.
    if (job_id > 0)
        it->second.job_id = job_id;
    else
        fetches_in_flight.erase(it);
}

// The entry is removed under the lock and cancelled after it; an entry still at job id 0, in the
// middle of submitting, is only forgotten and its job is not cancelled.
bool cancel_tile_fetch(const std::string& id) {
    fetch_entry entry;
    {
        std::lock_guard lock(fetch_mutex);
        auto it = fetches_in_flight.find(id);
        if (it == fetches_in_flight.end()) return false;
        entry = std::move(it->second);
        fetches_in_flight.erase(it);
    }
    if (entry.job_id > 0 && entry.cancel) entry.cancel(entry.job_id);
    return true;
}

bool fetch_in_flight(const std::string& id) {
    std::lock_guard lock(fetch_mutex);
    return fetches_in_flight.count(id) != 0;
}

std::size_t fetches_in_flight_count() {
    std::lock_guard lock(fetch_mutex);
    return fetches_in_flight.size();
}

// The wait doubles from 60 seconds with each failure up to one hour: 60 s after the first, 240 s
// after the third, 1920 s after the sixth, 3600 s from the seventh on, where the count stops.
void note_decode_failure(const std::string& id) {
    std::lock_guard lock(fetch_mutex);
    backoff& b = decode_failures[id];
    b.failures = std::min(b.failures + 1, 7);
    b.retry_after = clock_type::now() + std::min(longest_backoff, first_backoff * (1 << (b.failures - 1)));
}

bool in_decode_backoff(const std::string& id) {
    std::lock_guard lock(fetch_mutex);
    auto it = decode_failures.find(id);
    return it != decode_failures.end() && clock_type::now() < it->second.retry_after;
}

void reset_tile_fetches() {
    std::lock_guard lock(fetch_mutex);
    fetches_in_flight.clear();
    decode_failures.clear();
}

tile_fetch_services standard_tile_fetch_services() {
    return {submit_server_job, cancel_pool_job, resolve_resource};
}

tile_fetch_job::tile_fetch_job(tile_address address, tile_pipeline* pipeline)
    : address_(std::move(address)),
      pipeline_(pipeline),
      resolve_(pipeline->fetch_services().resolve_resource) {}

// The id is declared before the guard, so the guard's reference stays valid until its destructor
// removes the in-flight entry on every return, including the stopped and failed paths.
void tile_fetch_job::run(progress_listener& listener) {
    const std::string id = tile_cache_id(address_);
    struct finish_guard {
        const std::string& id;
        ~finish_guard() { finish_fetch(id); }
    } guard{id};

    // Read before the download so that a refresh request can carry the cached copy's time.
    double t = file_cache_time(id);
    std::ostringstream stream;
    if (listener.stopped()) return;
    http_request request(fetch_tile_url(address_, resolve_), stream);
    request.set_limits(request_limits::image);
    request.set_kind(request_kind::picture);
    if (address_.refresh) request.set_mod_time(t);
    request.perform(listener);
    t = request.mod_time();
    // No Last-Modified, or one at the epoch (a server without the file's time), reads as none.
    if (t <= unix_epoch_julian) t = tile_time_fallback();
    if (listener.stopped()) return;

    const std::string format = tile_format(address_);
    std::string bytes = std::move(stream).str();
    // History lists in XML skip the image check; anything else that fails it is neither cached nor
    // pushed for decoding.
    if (format != "xml" && !looks_like_image(bytes, format)) {
        // The status notice goes through post_done only when a pool exists; the bare image is
        // delivered only to the pipeline that started the job, and not for history kinds.
        if (thread_pool::exists())
            thread_pool::instance().post_done(std::make_shared<status_notice_job>("unavailable: " + id));
        // Without a picture the tile's set forgets it, so a later request may try again.
        std::lock_guard lock(tile_pipeline::instance_mutex());
        tile_pipeline* pipeline = tile_pipeline::instance();
        const bool history = address_.kind == tile_kind::clouds || address_.kind == tile_kind::sst;
        if (pipeline == pipeline_ && pipeline && !history) {
            tile_image bare;
            bare.address = address_;
            if (pipeline->deliver) pipeline->deliver(bare);
        }
        return;
    }
    {
        std::istringstream in(bytes);
        // The bytes are cached before the pipeline check, so a finished download is kept even if
        // the globe went meanwhile.
        file_cache_put(id, t, in);
    }
    // Held so the pipeline cannot go (with the globe) between the check and the hand-over.
    std::lock_guard lock(tile_pipeline::instance_mutex());
    tile_pipeline* pipeline = tile_pipeline::instance();
    if (pipeline != pipeline_ || !pipeline) return;  // the globe went while we downloaded
    // History files get a bare image holding only the address, while grid tiles go to push_encoded
    // with their bytes shared under the cache id.
    if (address_.kind == tile_kind::clouds || address_.kind == tile_kind::sst) {
        tile_image bare;
        bare.address = address_;
        if (pipeline->deliver) pipeline->deliver(bare);
        return;
    }
    auto file = std::make_shared<const std::string>(std::move(bytes));
    pipeline->push_encoded(tile_image(address_, file), id);
}

// The 10 is the notice's lifetime, given in seconds in the class's comment.
void status_notice_job::run(progress_listener&) {
    store_calls().post_status_message(text_, 10);
}
