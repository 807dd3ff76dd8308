// What every data layer shares in its life cycle: the refresh that asks the server for a newer copy of the
// layer's package, the follow-up that rebuilds the layer on the UI thread, and the reading of its tables.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/job.h"
#include "store/package_update.h"

// The follow-up of a layer's refresh, run on the UI thread after a good import. It holds only what the layer
// gives it (the earthquakes' feed name); the rebuild itself tests whether the layer still wants it.
class layer_reload_job : public job {
  public:
    explicit layer_reload_job(std::function<void()> rebuild) : rebuild_(std::move(rebuild)) {}
    void run(progress_listener&) override {
        if (rebuild_) rebuild_();
    }

  private:
    std::function<void()> rebuild_;
};

// Builds the layer's package update (package named by the link's value) and hands it to the server gate,
// unless the package's last request is still under way; one the server never answers is asked again when
// it answers again.
void submit_layer_refresh(const std::string& link_id, package_importer importer,
                          std::function<void()> rebuild, bool force);

// Runs the reading; a database error is written with a line end to the standard error stream, and what was
// read before it stays.
void read_tables(const std::function<void()>& reading);

// The overlay switch of the layers drawn into the tiles: wait cursor, the bit, arrow cursor, then a redraw.
void switch_layer_overlay(int bit, bool on);
// The visible tiles are asked for again so that the layer's new data are burnt in.
void refresh_layer_overlay();
