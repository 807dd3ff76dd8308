// Tile sets of the globe's surface pyramid: the decoded tiles of one band of one level (or one whole-globe
// image) and the row nodes built over them, linked into a tree from fine bands to the whole-globe roots.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/lookup_node.h"
#include "engine/tile_address.h"
#include "engine/tile_image.h"

class tile_set;

// What the sets ask of the globe that owns them: tile requests, overlay re-runs, cancelled downloads and the
// file cache. A set not given one requests nothing and asks the local file cache.
class tile_router {
  public:
    virtual void request_tile(const tile_address& address) = 0;
    virtual void requeue_overlay(const tile_image& tile) = 0;
    virtual void cancel_tile_fetch(const std::string& cache_id) = 0;
    virtual bool is_cached(const std::string& cache_id) = 0;

  protected:
    ~tile_router() = default;
};

// The node builder of each level band (1 to 10); the texture pyramid installs them. A level without one
// builds no nodes, so its bands show their parents.
using row_builder = void (*)(tile_set& band);
void set_row_builder(int level, row_builder builder);
row_builder get_row_builder(int level);

// The set registered under the key of its tiles (tile_set_key), null for none; every set registers itself
// when made and leaves when destroyed. Arriving tiles are routed through it.
tile_set* tile_set_for_key(const std::string& key);

struct latitude_span {
    float north;
    float south;
    float height;
};

class tile_set;

// What node_for_row answers for the rows of one set, with the answering set found once: the set itself or
// its nearest ancestor with nodes; none answers null_node. Binding a million rows walks the chain once
// per band this way rather than once per row.
struct row_lookup {
    const tile_set* set = nullptr;
    int first = 0;
    int height = 1;
    lookup_node* operator()(int y) const;
};

class tile_set {
  public:
    tile_set(tile_kind kind, int band, tile_set* parent);
    tile_set(const tile_set&) = delete;
    tile_set& operator=(const tile_set&) = delete;

    virtual ~tile_set();
    virtual lookup_node* node_for_row(int y) const;
    virtual bool has_cached_data() const { return false; }
    virtual std::pair<int, int> tile_size() const { return {0, 0}; }
    virtual int level() const { return 0; }
    virtual int band_height() const { return 1; }
    virtual void zero_pair(int& a, int& b) const;
    virtual void add_child(tile_set* child);
    virtual int top() const { return 0; }
    virtual int bottom() const { return 0; }
    virtual void release();
    virtual void tile_loaded(const tile_image&) {}
    virtual void request() {}
    virtual void build_row_nodes() {}

    void request_columns(tile_kind kind, int first, int second);
    void request_tile(tile_address address);
    void forget_pending(const tile_address& address);
    void cancel_fetches();
    void store_by_pair(int first, int second, const tile_image& tile);
    void take_images(int first, int second, tile_image& a, tile_image& b) const;
    void release_rows();
    void relink_rows();
    void notify_children();
    void refresh_overlays(bool force);
    latitude_span latitude_range() const;
    // node_for_row of this set as a row_lookup; not for the frame sets, whose rows answer by their own rule.
    row_lookup lookup_for_rows() const;
    // The node index of fine row y in a list of `count` nodes over `height` rows starting at `first`.
    lookup_node* row_at(int y, int first, int height) const;

    // Takes ownership of a row node made with allocate_node; on failure the node is released and the
    // exception passes on, so no null or foreign entry ever enters the list.
    void append_row(lookup_node* node);

    // The router of this set and every set below it; a new child takes its parent's.
    void set_router(tile_router& router);
    tile_router& router() const { return *router_; }

    tile_set* parent() const { return parent_; }
    tile_kind kind() const { return kind_; }
    int band() const { return band_; }
    const std::vector<tile_set*>& children() const { return children_; }
    const std::vector<lookup_node*>& rows() const { return rows_; }
    const tile_image& slot(int index) const { return slots_[index]; }
    const std::set<std::string>& pending() const { return pending_; }

  protected:
    // Registers the set under the key of (kind, level, column 0, row = band); the constructors of the
    // concrete sets call it once their level is known.
    void register_key(int level);
    void set_slot(int index, const tile_image& tile) { slots_[index] = tile; }
    void empty_slots();

  private:
    tile_set* parent_;
    tile_router* router_;
    tile_kind kind_;
    int band_;
    std::vector<tile_set*> children_;
    std::vector<lookup_node*> rows_;
    tile_image slots_[2];
    std::set<std::string> pending_;
    std::string key_;
};

// The root of one family: a whole-globe image (base, near-real-time or stars).
class whole_globe_set : public tile_set {
  public:
    whole_globe_set(tile_kind kind, int band_height);

    bool has_cached_data() const override { return true; }
    std::pair<int, int> tile_size() const override { return {tile_row_texels, 1350}; }
    int band_height() const override { return band_height_; }
    int bottom() const override { return fine_rows_total; }
    void tile_loaded(const tile_image& tile) override;
    void request() override;
    void build_row_nodes() override;

    // Requests the image even when one is held (the map style changed).
    void reload();

  private:
    static constexpr int fine_rows_total = 1382400;
    int band_height_;
};

// The cloud and sea-surface-temperature history frames; their nodes come from build_frame_rows.
class frame_set : public tile_set {
  public:
    explicit frame_set(tile_kind kind);

    lookup_node* node_for_row(int y) const override;
    std::pair<int, int> tile_size() const override { return {tile_row_texels, 1350}; }
    int band_height() const override { return 1382400; }
    int bottom() const override { return 1382400; }

    // Frame 0 and frame 1 as (rows, row bytes, base); a null base is a missing frame.
    void build_frame_rows(int rows0, int row_bytes0, std::uint8_t* base0, int rows1, int row_bytes1,
                          std::uint8_t* base1);
    bool frames_ready() const { return frames_ready_; }

  private:
    lookup_node* make_frame_node(std::uint8_t* row, std::ptrdiff_t distance) const;
    bool frames_ready_ = false;
};

class cloud_set : public frame_set {
  public:
    cloud_set() : frame_set(tile_kind::clouds) {}
};

class sst_set : public frame_set {
  public:
    sst_set() : frame_set(tile_kind::sst) {}
};

// One band of level 1 to 10: the tiles of the level's current column pair over 300 << (10 - L) fine rows.
class tile_band : public tile_set {
  public:
    tile_band(int level, tile_kind kind, int band, tile_set* parent);

    bool has_cached_data() const override;
    std::pair<int, int> tile_size() const override { return {tile_row_texels, 300}; }
    int level() const override { return level_; }
    int band_height() const override { return 300 << (10 - level_); }
    int top() const override { return band() * band_height(); }
    int bottom() const override { return (band() + 1) * band_height(); }
    void release() override;
    void tile_loaded(const tile_image& tile) override;
    void request() override;
    void build_row_nodes() override;

    // The column pair the band holds now: (0, 1) at level 1, else the level's current pair.
    std::pair<int, int> current_pair() const;

  private:
    int level_;
};
