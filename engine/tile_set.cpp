/*
 * Holds the decoded tiles of each band of the surface pyramid and the row nodes answering lookups
 * over them, in a tree where a set without nodes, and each node's next_, defer to the parent
 * covering the same fine rows. Requests go out through a router inherited from the parent,
 * deduplicated by cache id in pending_ until an arrival or forget_pending clears them. Each
 * arrival fills a slot, rebuilds the set's nodes and relinks all descendants, so their next_
 * pointers are renewed whenever the nodes they point into are replaced. A global map finds a set
 * by its tiles' key.
 */
#include "engine/tile_set.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "engine/camera_state.h"
#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "foundation/error_sink.h"
#include "store/app_settings.h"
#include "store/local_store.h"

namespace {

// register_key overwrites on a clash; the destructor erases an entry only while it still names
// that set.
std::map<std::string, tile_set*> tile_set_by_key;

// Indexed directly by level; only entries 1 to 10 are written, and null means the level builds no
// nodes.
row_builder row_builders[pyramid_levels] = {};

class unrouted : public tile_router {
  public:
    void request_tile(const tile_address&) override {}
    void requeue_overlay(const tile_image&) override {}
    void cancel_tile_fetch(const std::string&) override {}
    bool is_cached(const std::string& cache_id) override { return file_cache_contains(cache_id); }
};
unrouted no_router;

// Fine row of node k of n over `height` rows from `first`; 64 bits keep the product exact for any count.
int node_row(int k, int n, int height, int first) {
    // Example: height 153600, k 1, n 300, first 0 gives fine row 512.
    return static_cast<int>(static_cast<std::int64_t>(height) * k / n) + first;
}

}  // namespace

void set_row_builder(int level, row_builder builder) {
    // Other levels are ignored, and get_row_builder answers null for them.
    if (level >= 1 && level <= 10) row_builders[level] = builder;
}

row_builder get_row_builder(int level) {
    return level >= 1 && level <= 10 ? row_builders[level] : nullptr;
}

// ---- tile_set ----

tile_set::tile_set(tile_kind kind, int band, tile_set* parent)
    : parent_(parent), router_(parent ? parent->router_ : &no_router), kind_(kind), band_(band) {
    // A root takes the do-nothing router; joining the parent's children lets the parent's relinks
    // reach this set.
    if (parent_) parent_->add_child(this);
}

void tile_set::set_router(tile_router& router) {
    router_ = &router;
    for (tile_set* child : children_)
        child->set_router(router);
}

tile_set::~tile_set() {
    release_rows();
    leave_every_level_registry(this);
    auto found = tile_set_by_key.find(key_);
    // Erased only while the entry is this set; a later set registered under the same key keeps its
    // own.
    if (found != tile_set_by_key.end() && found->second == this) tile_set_by_key.erase(found);
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Finer bands that outlive this set must not forward into its freed nodes.
    for (tile_set* child : children_) {
        // With parent_ null, the child's node_for_row stops recursing into this freed set and
        // answers null_node.
        child->parent_ = nullptr;
        for (lookup_node* node : child->rows_)
            node->next_ = &null_node;
    }
}

void tile_set::register_key(int level) {
    key_ = tile_set_key(tile_address(kind_, level, 0, band_, 0, 0));
    tile_set_by_key[key_] = this;
}

tile_set* tile_set_for_key(const std::string& key) {
    const auto found = tile_set_by_key.find(key);
    return found == tile_set_by_key.end() ? nullptr : found->second;
}

lookup_node* tile_set::row_at(int y, int first, int height) const {
    // Unsigned, so a row outside the set cannot index outside the list; such a row gets the last node.
    const std::uint64_t count = rows_.size();
    const std::uint64_t offset = static_cast<std::uint32_t>(y - first);
    // Example: 300 nodes over 153600 rows with y - first = 1000 gives 1000 * 300 / 153600 = 1.
    const std::uint64_t index = offset * count / static_cast<std::uint32_t>(std::max(height, 1));
    // The list must not be empty, or count - 1 would wrap; the callers here check rows first.
    return rows_[std::min<std::uint64_t>(index, count - 1)];
}

lookup_node* row_lookup::operator()(int y) const {
    return set ? set->row_at(y, first, height) : &null_node;
}

row_lookup tile_set::lookup_for_rows() const {
    // Walks the chain once and records the answering set's top and height, the same set
    // node_for_row would recurse to.
    for (const tile_set* s = this; s; s = s->parent_)
        if (!s->rows_.empty()) return {s, s->top(), s->band_height()};
    return {};
}

lookup_node* tile_set::node_for_row(int y) const {
    // A set without nodes answers with its parent's, up to null_node past the root.
    if (rows_.empty()) return parent_ ? parent_->node_for_row(y) : &null_node;
    return row_at(y, top(), band_height());
}

void tile_set::zero_pair(int& a, int& b) const {
    a = 0;
    b = 0;
}

void tile_set::add_child(tile_set* child) {
    children_.push_back(child);
}

void tile_set::release() {
    release_rows();
    empty_slots();
    // Children relink after this set's nodes are gone, so their next_ pointers move to what this
    // set now forwards to.
    notify_children();
}

void tile_set::empty_slots() {
    slots_[0] = tile_image();
    slots_[1] = tile_image();
}

void tile_set::request_columns(tile_kind kind, int first, int second) {
    const auto [width, height] = tile_size();
    for (int column : {first, second}) {
        // A column already held in either slot is not asked for again; the size comes from the
        // concrete set's tile_size.
        if (slots_[0].column_if_loaded() == column || slots_[1].column_if_loaded() == column) continue;
        request_tile(tile_address(kind, level(), column, band_, width, height, overlay_flags));
    }
}

void tile_set::request_tile(tile_address address) {
    // Near-real-time imagery changes all day long: a cached copy is only a starting point.
    if (address.kind == tile_kind::near_real_time) address.refresh = true;
    // Asked for already and not yet arrived: a second request would only load and decode it twice.
    if (!pending_.insert(tile_cache_id(address)).second) return;
    router_->request_tile(address);
}

void tile_set::forget_pending(const tile_address& address) {
    pending_.erase(tile_cache_id(address));
}

void tile_set::cancel_fetches() {
    // Each pending id is cancelled and the set cleared, so the same addresses can be requested
    // again.
    for (const std::string& id : pending_)
        router_->cancel_tile_fetch(id);
    pending_.clear();
}

void tile_set::store_by_pair(int first, int second, const tile_image& tile) {
    const int column = tile.column_if_loaded();
    // With pair (4, 5), a tile for column 3 is dropped.
    if (column != first && column != second) return;
    // The slot that already holds the column wins over an earlier stale one; otherwise a pair change
    // followed by a refresh would leave both slots holding one column and lose the other.
    for (tile_image& slot : slots_) {
        if (slot.column_if_loaded() == column) {
            slot = tile;
            return;
        }
    }
    // Otherwise the first slot holding neither column of the pair, or nothing, is overwritten.
    for (tile_image& slot : slots_) {
        const int held = slot.column_if_loaded();
        if (held != first && held != second) {
            slot = tile;
            return;
        }
    }
}

void tile_set::take_images(int first, int second, tile_image& a, tile_image& b) const {
    for (const tile_image& slot : slots_) {
        const int held = slot.column_if_loaded();
        // A negative column marks an empty slot; a and b keep their old values when no slot holds
        // their column.
        if (held < 0) continue;
        if (held == first)
            a = slot;
        else if (held == second)
            b = slot;
    }
}

void tile_set::release_rows() {
    for (lookup_node* node : rows_)
        release_node(node);
    // Swapping with an empty vector frees the capacity as well.
    std::vector<lookup_node*>().swap(rows_);
}

void tile_set::append_row(lookup_node* node) {
    try {
        // push_back can throw while growing; releasing the node then keeps it from leaking.
        rows_.push_back(node);
    } catch (...) {
        release_node(node);
        throw;
    }
}

void tile_set::relink_rows() {
    const int n = static_cast<int>(rows_.size());
    if (n > 0 && parent_) {
        const int first = top();
        const int height = band_height();
        // Each node forwards to the parent's node at the fine row where it starts: 300 nodes over
        // 153600 rows from 0 link node 1 to the parent's node for row 512.
        for (int k = 0; k < n; ++k)
            rows_[static_cast<std::size_t>(k)]->next_ = parent_->node_for_row(node_row(k, n, height, first));
    }
    // Runs even with no rows or no parent, since what this set answers may have changed under its
    // children.
    notify_children();
}

void tile_set::notify_children() {
    for (tile_set* child : children_)
        child->relink_rows();
}

void tile_set::refresh_overlays(bool force) {
    for (tile_image& slot : slots_) {
        if (!slot.has_data()) continue;
        // Without force, a slot whose applied overlays already equal overlay_flags needs nothing.
        if (!force && slot.address.applied_overlays == overlay_flags) continue;
        // force reloads the tile with every overlay pending and none applied; these requests go
        // straight to the router, outside pending_.
        if (force) {
            tile_address address = slot.address;
            address.applied_overlays = 0;
            address.pending_overlays = overlay_flags;
            router_->request_tile(address);
        } else if (slot.address.add_overlays(overlay_flags)) {
            router_->requeue_overlay(slot);
        } else {
            router_->request_tile(slot.address);
        }
    }
}

latitude_span tile_set::latitude_range() const {
    // Example: a level with 4 bands and band 1 gives height pi/4, north pi/4 and south 0.
    const float height = pi_f / static_cast<float>(level_bands(level()));
    return {half_pi_f - static_cast<float>(band_) * height,
            half_pi_f - static_cast<float>(band_ + 1) * height, height};
}

// ---- whole_globe_set ----

whole_globe_set::whole_globe_set(tile_kind kind, int band_height)
    : tile_set(kind, 0, nullptr), band_height_(band_height) {
    register_key(0);
}

void whole_globe_set::tile_loaded(const tile_image& tile) {
    // A root has one image, always in slot 0.
    set_slot(0, tile);
    forget_pending(tile.address);
    build_row_nodes();
}

void whole_globe_set::request() {
    // Asks only while slot 0 has no data; reload asks regardless.
    if (!slot(0).has_data()) reload();
}

void whole_globe_set::reload() {
    const auto [width, height] = tile_size();
    // request_tile still drops this while an earlier request for the same cache id is pending.
    request_tile(tile_address(kind(), 0, 0, 0, width, height, overlay_flags));
}

void whole_globe_set::build_row_nodes() {
    release_rows();
    int rows = 0;
    int row_bytes = 0;
    std::uint8_t* base = nullptr;
    if (slot(0).image_info(rows, row_bytes, base)) {
        // Nodes read whole rows of tile_row_texels 16-bit texels, so an image of another width
        // builds no nodes.
        if (!slot(0).has_rows(16, tile_row_texels)) {
            report_warning("whole-globe image " + tile_cache_id(slot(0).address) +
                           " is not 2700 16-bit texels wide");
        } else {
            // Rows advance by whole texels; an odd last byte of a row is padding.
            const std::ptrdiff_t step = row_bytes & ~1;
            for (int r = 0; r < rows && step > 0; ++r)
                append_row(make_node<row_node16>(reinterpret_cast<const std::uint16_t*>(base + r * step)));
        }
    }
    // Children relink even when nothing was built, so they stop pointing into the released nodes.
    notify_children();
}

// ---- frame sets ----

frame_set::frame_set(tile_kind kind) : tile_set(kind, 0, nullptr) {
    register_key(0);
}

lookup_node* frame_set::node_for_row(int y) const {
    if (rows().empty()) return &null_node;
    // No fallback to a parent. 1382400 rows over 1350 nodes is 1024 rows each: y 2047 gives node
    // 1, y 2048 node 2.
    return row_at(y, 0, 1382400);
}

lookup_node* frame_set::make_frame_node(std::uint8_t* row, std::ptrdiff_t distance) const {
    // Cloud frames get 8-bit nodes, every other kind 16-bit ones.
    if (kind() == tile_kind::clouds) return make_node<frame_row_node8>(row, distance);
    return make_node<frame_row_node16>(row, distance);
}

void frame_set::build_frame_rows(int rows0, int row_bytes0, std::uint8_t* base0, int rows1, int row_bytes1,
                                 std::uint8_t* base1) {
    release_rows();
    // A node reads a whole 2700-texel row of whichever frame is on show; shorter rows would be overrun.
    const bool texels16 = kind() != tile_kind::clouds;
    const int needed = texels16 ? 2 * tile_row_texels : tile_row_texels;
    // 16-bit rows advance by whole texels; an odd last byte is padding.
    const std::ptrdiff_t step0 = texels16 ? row_bytes0 & ~1 : row_bytes0;
    const std::ptrdiff_t step1 = texels16 ? row_bytes1 & ~1 : row_bytes1;
    // Without a usable frame 0 the list stays empty and frames_ready_ keeps its previous value.
    if (!base0 || rows0 <= 0 || row_bytes0 < needed) return;
    const bool both = base1 && rows1 > 0 && row_bytes1 >= needed;
    const int rows = both ? std::min(rows0, rows1) : rows0;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* row = base0 + r * step0;
        // The offset from a frame-0 row to the same row of frame 1; a single frame gives 0.
        const std::ptrdiff_t distance = both ? level0::buffer_distance(row, base1 + r * step1) : 0;
        append_row(make_frame_node(row, distance));
    }
    if (both) {
        frames_ready_ = true;
    } else {
        // With one frame, ready only when that kind's frame count is 1.
        frames_ready_ = (kind() == tile_kind::clouds ? cloud_frames : sst_frames) == 1;
    }
}

// ---- tile_band ----

tile_band::tile_band(int level, tile_kind kind, int band, tile_set* parent)
    : tile_set(kind, band, parent), level_(std::clamp(level, 1, 10)) {
    // level_ is already clamped, so a level 0 band registers and behaves as level 1.
    register_key(level_);
}

std::pair<int, int> tile_band::current_pair() const {
    if (level_ == 1) return {0, 1};
    // Example: with 8 columns the mask is 7, and a stored pair of 7 gives (7, 0).
    const int mask = level_columns(level_) - 1;
    const int first = level_pair[level_] & mask;
    return {first, (first + 1) & mask};
}

bool tile_band::has_cached_data() const {
    const auto [first, second] = current_pair();
    // True when either column of the current pair is in the cache, asked through the router.
    return router().is_cached(tile_cache_id(tile_address(kind(), level_, first, band(), 0, 0))) ||
           router().is_cached(tile_cache_id(tile_address(kind(), level_, second, band(), 0, 0)));
}

void tile_band::release() {
    // Leaves the level registry before the base release drops rows and slots.
    leave_level_registry(level_, this);
    tile_set::release();
}

void tile_band::tile_loaded(const tile_image& tile) {
    if (level_ == 1) {
        const int column = tile.column_if_loaded();
        // Level 1 stores by column directly: column 0 in slot 0, column 1 in slot 1, any other
        // column dropped.
        if (column == 0 || column == 1) set_slot(column, tile);
    } else {
        const auto [first, second] = current_pair();
        store_by_pair(first, second, tile);
    }
    // The pending entry is cleared even for a dropped tile, so the address can be requested again.
    forget_pending(tile.address);
    build_row_nodes();
}

void tile_band::request() {
    // Joins the level registry before requesting the current pair.
    join_level_registry(level_, this);
    const auto [first, second] = current_pair();
    request_columns(kind(), first, second);
}

void tile_band::build_row_nodes() {
    // An installed builder makes the nodes itself and does its own relinking.
    if (row_builder builder = get_row_builder(level_)) {
        builder(*this);
        return;
    }
    // Without a builder the old nodes go and the children are relinked, so rows answer from the
    // parent.
    release_rows();
    notify_children();
}
