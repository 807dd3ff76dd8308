// The listener of the initial earth-data download: it shows the percentage received on the splash window.
#pragma once

#include <cstdint>

#include "store/progress.h"

class download_progress : public progress_listener {
  public:
    download_progress() = default;
    // Updates the active-request entry, then the splash status "Downloading <percent>%..." when the
    // percentage changed: a body arrives in 1 KB reads, and repeating one line would flood the splash and the
    // log. While the reply gives no length the percentage is unknown and the status stays as it was.
    void progress(std::int64_t done, std::int64_t total) override;

  private:
    std::int64_t shown_percent_ = -1;
};
