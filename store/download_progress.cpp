/*
 * Converts byte counts into a whole percentage and posts it to the splash only when it changes.
 */
#include "store/download_progress.h"

#include <boost/format.hpp>

#include "store/splash_status.h"

void download_progress::progress(std::int64_t done, std::int64_t total) {
    progress_listener::progress(done, total);
    if (total <= 0) return;
    // Integer division truncates: 1023 of 2048 bytes gives 49.
    const std::int64_t percent = done * 100 / total;
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    splash_status((boost::format("Downloading %1%%%...") % percent).str());
}
