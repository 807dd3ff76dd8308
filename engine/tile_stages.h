// What the globe feeds its tiles into: the tile pipeline in the application, a stand-in in tests. The globe
// is given one when it is made and keeps it for its life.
#pragma once

#include <functional>
#include <string>

#include "engine/tile_address.h"
#include "engine/tile_image.h"

class tile_stages {
  public:
    virtual ~tile_stages() = default;
    // The file cache holds this cache id.
    virtual bool is_cached(const std::string& cache_id) = 0;
    // A cached tile goes to the loading stage, a missing or stale one to a download.
    virtual void load_from_cache(const tile_address& address) = 0;
    virtual void fetch(const tile_address& address) = 0;
    // A held tile whose overlays changed goes back to the overlay stage.
    virtual void requeue_overlay(const tile_image& tile) = 0;
    virtual void cancel_fetch(const std::string& cache_id) = 0;
    // Where finished tiles go: the owner's arrival list.
    virtual void deliver_to(std::function<void(const tile_image&)> arrivals) = 0;
};

// Fetches and loads nothing; nothing is cached.
class no_tile_stages : public tile_stages {
  public:
    bool is_cached(const std::string&) override { return false; }
    void load_from_cache(const tile_address&) override {}
    void fetch(const tile_address&) override {}
    void requeue_overlay(const tile_image&) override {}
    void cancel_fetch(const std::string&) override {}
    void deliver_to(std::function<void(const tile_image&)>) override {}
};
