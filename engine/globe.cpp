/*
 * The globe's engine: it builds a pyramid of tile sets (whole-globe base, near-real-time and star
 * sets, base bands of levels 1 to 10, near-real-time bands of levels 1 to 6, and cloud and
 * sea-temperature frame sets) and one span_row per fine row that points at lookup nodes of the set
 * owning that row. render samples the camera into the grid, picks a level of detail and requests
 * or releases bands; draw composes the samples. Tiles come back from the stages on any thread
 * through post_loaded_tile into a mutex-guarded arrival list, which on_arrival_timer drains every
 * 0.1 s, checking each tile, handing it to its set and rebinding the rows it covers through
 * rebind_guard. Requests made while disconnected wait in pending_ until globe_on_connected flushes
 * them, and one global instance pointer names the live globe.
 */
#include "engine/globe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "engine/level_sector.h"
#include "engine/row_splitter.h"
#include "foundation/error_sink.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"

namespace {

// Set by the constructor; the destructor clears it only while it still names that globe.
globe* globe_instance = nullptr;
constexpr int max_view_size = 16384;
// The float constant pi_f widened to double, so angles computed here carry the same rounding as
// pi_f.
constexpr double pi_single = static_cast<double>(pi_f);

// Rebinds rows even when something on the way throws, so no row keeps a node that was freed.
struct rebind_guard {
    // Held by reference, so the destructor sees the range as widened by the loop it guards, not
    // its starting value.
    globe& g;
    int& top;
    int& bottom;
    ~rebind_guard() {
        // Callers start with top = fine_rows and bottom = 0, so nothing is rebound unless some set
        // widened the range.
        if (top < bottom) {
            g.bind_rows(top, bottom);
            redraw_needed = true;
        }
    }
};

bool is_surface_kind(tile_kind kind) {
    // Stars, clouds and sea temperature are not surface kinds: they never join active_ and are not
    // size-checked as surface tiles.
    return kind == tile_kind::base || kind == tile_kind::fine_base || kind == tile_kind::near_real_time;
}

}  // namespace

globe* globe::instance() {
    return globe_instance;
}

globe::globe(std::unique_ptr<tile_stages> stages)
    : stages_(stages ? std::move(stages) : std::make_unique<no_tile_stages>()) {
    base_set_ = std::make_unique<whole_globe_set>(tile_kind::base, fine_rows);
    nrt_set_ = std::make_unique<whole_globe_set>(tile_kind::near_real_time, fine_rows);
    star_set_ = std::make_unique<whole_globe_set>(tile_kind::stars, star_rows);
    cloud_set_ = std::make_unique<cloud_set>();
    sst_set_ = std::make_unique<sst_set>();

    // Every root set routes its tile requests through this globe as its tile_router.
    for (tile_set* root : {static_cast<tile_set*>(base_set_.get()), static_cast<tile_set*>(nrt_set_.get()),
                           static_cast<tile_set*>(star_set_.get()), static_cast<tile_set*>(cloud_set_.get()),
                           static_cast<tile_set*>(sst_set_.get())})
        root->set_router(*this);
    // This callback runs on the pipeline's threads; post_loaded_tile only queues under a lock, and
    // binding waits for the timer.
    stages_->deliver_to([this](const tile_image& tile) { post_loaded_tile(tile); });
    // A globe made after the log-in (the first start logs in before any view exists) fetches at once.
    connected_ = connection_state == conn_connected;
    globe_instance = this;

    base_set_->request();
    stars_shown_ = show_stars;
    // Stars are requested only when the setting shows them; set_stars_visible requests them later.
    if (stars_shown_) star_set_->request();
    // The order is needed: bind_band, run by build_rows, indexes the band lists, and
    // bind_star_rows writes star rows that build_rows constructs.
    build_band_tree();
    build_rows();
    bind_star_rows();
    arrival_timer_.set_callback(std::make_unique<member_callback<globe>>(this, &globe::on_arrival_timer));
    // First fires 0.1 s after start, then every 0.1 s, on the thread that drives the timer.
    arrival_timer_.start(0.1, 0.1);
}

globe::~globe() {
    // Stopped first, so no drain can deliver into sets that are being torn down.
    arrival_timer_.stop();
    // Bands first: their release relinks children, which must all still exist.
    for (auto it = base_bands_.rbegin(); it != base_bands_.rend(); ++it)
        (*it)->release();
    for (auto it = nrt_bands_.rbegin(); it != nrt_bands_.rend(); ++it)
        (*it)->release();
    // The pipeline's threads stop here; what they deliver meanwhile lands in the arrival list, still alive.
    stages_.reset();
    if (globe_instance == this) globe_instance = nullptr;
    base_bands_.clear();
    nrt_bands_.clear();
    clear_level_registries();
}

void globe::build_band_tree() {
    // The two roots take orders 0 and 1, which update_visible_bands and reload_base_imagery rely
    // on.
    all_sets_ = {base_set_.get(), nrt_set_.get()};
    auto build_family = [&](std::vector<std::unique_ptr<tile_band>>& list, int levels, tile_set* root,
                            bool base) {
        // Level L has 9 << (L - 1) bands, e.g. 9 at level 1 and 4608 at level 10; band b's parent
        // is band b / 2 one level up.
        for (int level = 1; level <= levels; ++level) {
            // Base levels 1 to 5 are base kind, levels 6 to 10 fine_base; the near-real-time
            // family has a single kind.
            tile_kind kind = !base        ? tile_kind::near_real_time
                             : level <= 5 ? tile_kind::base
                                          : tile_kind::fine_base;
            for (int band = 0; band < (9 << (level - 1)); ++band) {
                // Parents are always built earlier in the list, since a whole level is pushed
                // before the next; band_index offsets are the counts of all coarser levels (level
                // 3 starts at 9 + 18 = 27).
                tile_set* parent = level == 1 ? root : list[band_index(level - 1, band / 2)].get();
                list.push_back(std::make_unique<tile_band>(level, kind, band, parent));
                all_sets_.push_back(list.back().get());
            }
        }
    };
    build_family(base_bands_, 10, base_set_.get(), true);
    build_family(nrt_bands_, 6, nrt_set_.get(), false);
    for (int i = 0; i < static_cast<int>(all_sets_.size()); ++i)
        order_[set_of_order(i)] = i;
}

void globe::row_storage_release::operator()(span_row* rows) const {
    ::operator delete(rows, std::align_val_t(alignof(span_row)));
}

void globe::build_rows() {
    // The deleter frees the storage without running destructors, which is only correct for a
    // trivially destructible row.
    static_assert(std::is_trivially_destructible_v<span_row>);
    constexpr std::size_t count = std::size_t(fine_rows) + star_rows + 1;
    // One block holds the fine rows, then the star rows, then the single empty row.
    rows_.reset(static_cast<span_row*>(
        ::operator new(count * sizeof(span_row), std::align_val_t(alignof(span_row)))));
    base_rows_ = std::span(rows_.get(), fine_rows);
    star_rows_ = std::span(rows_.get() + fine_rows, star_rows);
    empty_row_ = rows_.get() + fine_rows + star_rows;
    // Star rows and the empty row are made here; the fine rows are left for the cores below.
    for (span_row* r = star_rows_.data(); r <= empty_row_; ++r)
        ::new (r) span_row{};
    // Until bind_frames runs, every frame row shows no cloud and no sea temperature.
    cloud_rows_.fill(&clear_sky_node);
    sst_rows_.fill(&null_node);
    // The sun-normal table is null until draw first sees a manual sun.
    layers_ = {cloud_rows_.data(), sst_rows_.data(), nullptr};
    // Each core makes and binds whole level-10 bands, touching every row once.
    row_splitter::shared().run(fine_rows / 300, [&](int first, int last) {
        for (int band = first; band < last; ++band) {
            for (int y = band * 300; y < band * 300 + 300; ++y)
                ::new (&base_rows_[static_cast<std::size_t>(y)]) span_row{};
            bind_band(band, band * 300, band * 300 + 300);
        }
    });
}

// The sun is read once: every core taking its lock for every row made this crawl.
void globe::update_sun_normals() {
    // One copy of the direction serves every row, so all rows are shaded for the same sun.
    const float3 sun = sun_direction;
    row_splitter::shared().run(fine_rows, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            sun_normals_[static_cast<std::size_t>(y)] = row_sun_normal(fine_row_latitude(y), sun);
    });
}

const lookup_node* globe::cloud_node(int y) const {
    // Frame rows are coarser than fine rows; integer division picks the frame row holding fine row
    // y.
    return cloud_rows_[static_cast<std::size_t>(y / fine_rows_per_frame_row)];
}

const lookup_node* globe::sst_node(int y) const {
    return sst_rows_[static_cast<std::size_t>(y / fine_rows_per_frame_row)];
}

float3 globe::sun_normal(int y) const {
    // Before the table exists, each call computes the normal from the current sun direction.
    return sun_normals_ ? sun_normals_[static_cast<std::size_t>(y)]
                        : row_sun_normal(fine_row_latitude(y), sun_direction);
}

void globe::bind_rows(int top, int bottom) {
    // The range is clamped to the fine rows; an empty or inverted range does nothing.
    top = std::max(top, 0);
    bottom = std::min(bottom, fine_rows);
    if (top >= bottom) return;
    // Node lookups only read the band tree, so rows can be bound on every core.
    const int first_band = top / 300, bands = (bottom - 1) / 300 - first_band + 1;
    row_splitter::shared().run(bands, [&](int first, int last) {
        for (int band = first_band + first; band < first_band + last; ++band)
            bind_band(band, std::max(top, band * 300), std::min(bottom, band * 300 + 300));
    });
}

// Rows [y0, y1) of one level-10 band share one owner in each family, found once.
void globe::bind_band(int band, int y0, int y1) {
    // polar_rows is 128 whole bands of 300 rows, so testing y0 alone classes the whole band
    // correctly.
    const bool polar = y0 < polar_rows || y0 >= fine_rows - polar_rows;
    const tile_set& base_owner =
        polar ? static_cast<const tile_set&>(*base_set_) : *base_bands_[band_index(10, band)];
    const tile_set& nrt_owner =
        polar ? static_cast<const tile_set&>(*nrt_set_) : *nrt_bands_[band_index(6, y0 / 4800)];
    // The owner's lookup is fetched once per band and then called per row.
    const row_lookup base = base_owner.lookup_for_rows(), nrt = nrt_owner.lookup_for_rows();
    for (int y = y0; y < y1; ++y) {
        span_row& r = base_rows_[static_cast<std::size_t>(y)];
        r.base_node = base(y);
        r.nrt_node = nrt(y);
    }
}

void globe::bind_star_rows() {
    for (int j = 0; j < star_rows; ++j)
        star_rows_[static_cast<std::size_t>(j)].base_node = star_set_->node_for_row(j);
}

int globe::order_of(const tile_set* set) const {
    auto it = order_.find(set);
    // Sets outside the band tree (stars, clouds, sea temperature) have no order and answer -1.
    return it == order_.end() ? -1 : it->second;
}

std::vector<tile_set*> globe::active_sets() const {
    std::vector<tile_set*> out;
    for (int o : active_)
        out.push_back(set_of_order(o));
    return out;
}

// ---- sampling ----

void globe::sample_sequence(int width, int height, double tilt, double altitude, int step) {
    // A view larger than any screen is a caller's error; keep the grid within reach.
    width = std::clamp(width, 0, max_view_size);
    // The grid is sized from these clamped values, so a negative size becomes an empty grid.
    height = std::clamp(height, 0, max_view_size);
    camera_.set(width, height, tilt, altitude, step);
    grid_.resize(width, height, step);
    // The samples see fine rows [0, fine_rows) and star rows up to fine_rows + star_rows, all in
    // one table with the frame layers.
    row_tables rows{rows_.get(), 0, fine_rows, fine_rows + star_rows, &layers_};
    sample_pass(camera_, rows, stars_shown_, grid_);
}

void globe::render(int width, int height, double tilt, double rotation, double altitude, int step,
                   double turns) {
    camera_values cam = clamp_camera(rotation, tilt, altitude);
    // A non-finite rotation becomes 0, any other is held to one turn.
    turns = std::isfinite(turns) ? std::clamp(turns, 0.0, 1.0) : 0.0;
    // A step below 1 would sample nothing; band updates run only on full-resolution passes (step
    // 1).
    step = std::max(step, 1);
    // The animations are paused whenever the altitude is below 8.
    if (frame_listener_) frame_listener_->set_paused(cam.altitude < 8);
    if (first_render_) {
        // The first band requests must see the right column pairs.
        first_render_ = false;
        // On the first render the rotation is set before sampling, so the first band requests are
        // made for the turned pyramid.
        set_rotation(turns);
        sample_sequence(width, height, cam.tilt, cam.altitude, step);
        if (step == 1) update_visible_bands(false);
    } else {
        sample_sequence(width, height, cam.tilt, cam.altitude, step);
        if (step == 1) update_visible_bands(false);
        set_rotation(turns);
    }
    // A second pass over an unchanged camera gives the same samples; only its band update has an effect
    // (it asks again for bands that have no tile yet).
    if (step == 1) update_visible_bands(false);
    set_rotation(turns);
}

void globe::set_rotation(double turns) {
    turns_ = turns;
    // One turn is 2π radians, e.g. 0.25 turns gives π/2.
    rotation_ = turns * 2 * pi_single;
    // Sectors are rebuilt for the grid's current sample step.
    update_sectors(static_cast<float>(turns), grid_.step());
}

void globe::draw(pixel_port port, double turns) {
    if (first_draw_) {
        first_draw_ = false;
        // The listener hears about the first draw once, even if it was attached after
        // construction.
        if (frame_listener_) frame_listener_->first_draw();
    }
    set_rotation(std::isfinite(turns) ? std::clamp(turns, 0.0, 1.0) : 0.0);
    int mode =
        make_draw_mode(city_lights, manual_sun, show_clouds, show_nrtime, show_sst, camera_.altitude());
    // Most users never set the sun by hand: the rows' sun normals are made the first time it is.
    if ((mode & draw_mode::manual_sun) && !sun_normals_) {
        // Allocated without initialisation: update_sun_normals writes every one of the fine rows
        // before the table is published in layers_.
        sun_normals_ = std::make_unique_for_overwrite<float3[]>(fine_rows);
        update_sun_normals();
        layers_.sun_normals = sun_normals_.get();
    }
    compose(grid_, port, mode, turns_);
}

// ---- projections ----

bool globe::screen_to_sphere(int px, int py, dvec3& out) const {
    return camera_.screen_to_sphere(px, py, out);
}

bool globe::screen_to_latlon(int px, int py, double& longitude, double& latitude) const {
    const sample_cell* c = grid_.cell_at(px, py);
    // False for pixels outside the grid, before any row table exists, or on a sample that misses
    // the surface.
    if (!c || !grid_.row_table() || !grid_.on_surface(*c)) return false;
    // Adding one turn keeps the sum positive before fmod; e.g. turns 0.25 and a sample half way
    // round give fmod(630, 360) - 180 = 90 degrees.
    longitude = std::fmod((turns_ + 1) * 360 + c->x * 360.0 / fine_turn, 360) - 180;
    latitude = fine_row_latitude(static_cast<int>(c->row)) * rad_to_deg_f;
    return true;
}

bool globe::latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                             double& depth) const {
    return camera_.latlon_to_screen(rotation_, longitude, latitude, radius, px, py, depth);
}

bool globe::vector_to_screen(dvec3 v, int& px, int& py, double& depth) const {
    return camera_.vector_to_screen(rotation_, v, px, py, depth);
}

bool globe::latlon_in_view(double longitude, double latitude, double radius) const {
    return camera_.latlon_in_view(rotation_, longitude, latitude, radius);
}

// ---- level choice and visible bands ----

int globe::choose_level(visible_range& range) const {
    const int width = camera_.width(), height = camera_.height();
    const double unit = 1.0 / camera_.reference();
    const double ox = camera_.origin_x(), oy = camera_.origin_y();
    double north = -std::numeric_limits<double>::infinity(), south = std::numeric_limits<double>::infinity();
    int first = -1, last = -1;
    double latitude;
    for (int j = 0; j < height; ++j) {
        // First pass: the centre column of every screen row, recording the first and last rows
        // that hit the globe and their latitudes.
        if (!camera_.hit_latitude(0, oy + j * unit, latitude)) continue;
        north = std::max(north, latitude);
        south = std::min(south, latitude);
        if (first < 0) first = j;
        last = j;
    }
    // The top and bottom screen rows are scanned across the full width, since their corners can
    // reach further north or south than the centre column.
    for (int j : {0, height - 1}) {
        for (int i = 0; i < width; ++i) {
            if (!camera_.hit_latitude(ox + i * unit, oy + j * unit, latitude)) continue;
            north = std::max(north, latitude);
            south = std::min(south, latitude);
        }
    }
    // Nothing on screen hits the globe: empty range and level 0, which requests no band.
    if (first < 0) {
        range = {};
        return 0;
    }
    int px = 0, py = 0;
    double depth;
    if (!latlon_to_screen(0, 90, 1, px, py, depth)) px = py = 0;
    // When the north pole projects below the first hit row, the row count starts at the pole and
    // the range reaches π/2; the south pole is handled the same way.
    if (py > 0 && py > first) {
        first = py;
        north = pi_single / 2;
    }
    if (!latlon_to_screen(0, -90, 1, px, py, depth)) px = py = 0;
    if (py > 0 && py < last) {
        last = py;
        south = -pi_single / 2;
    }
    range = {north, south};
    const double span = north - south;
    const int rows = last - first;
    for (int level = 10; level >= 1; --level) {
        const int bands = 9 << (level - 1);
        // Each band at this level spans π / bands radians, so n is how many bands the visible
        // latitude span covers.
        const double n = span / (pi_single / bands);
        // A level is accepted when the screen gives at least 75% of 300 rows per covered band.
        // E.g. a span of π/2 gives n = 4.5 at level 1 and 9 at level 2, so 1100 visible rows need
        // 1012.5 and pass level 1 but not level 2 (2025).
        if (rows >= n * 300 * 0.75) return level;
    }
    return 0;
}

void globe::update_visible_bands(bool force) {
    visible_range range;
    const int level = choose_level(range);
    std::set<int> wanted;
    auto want_family = [&](std::vector<std::unique_ptr<tile_band>>& list, int levels) {
        // Levels the family does not have, including 0, want none of its bands.
        if (level < 1 || level > levels) return;
        for (int band = 0; band < (9 << (level - 1)); ++band) {
            tile_band* b = list[band_index(level, band)].get();
            latitude_span s = b->latitude_range();
            // A band is wanted when it overlaps the visible range, also when it holds all of it.
            if (s.south > range.north || s.north < range.south) continue;
            wanted.insert(order_of(b));
            if (b->has_cached_data()) continue;
            // A band with no cached tile also keeps its nearest cached ancestor wanted, so that
            // area still has coarser imagery meanwhile.
            for (tile_set* p = b->parent(); p && p->level() >= 1; p = p->parent()) {
                if (p->has_cached_data()) {
                    wanted.insert(order_of(p));
                    break;
                }
            }
        }
    };
    want_family(base_bands_, 10);
    // The near-real-time family is used only when shown and at altitude 8 or above, the same
    // threshold that pauses the animations.
    const bool nrt = show_nrtime && camera_.altitude() >= 8;
    if (nrt) want_family(nrt_bands_, 6);
    // The base root, order 0, is always wanted.
    wanted.insert(0);
    if (nrt) wanted.insert(1);

    std::set<int> release;
    // Sets requested last time but not yet active are released too when no longer wanted.
    for (int o : active_)
        if (!wanted.count(o)) release.insert(o);
    for (int o : newly_requested_)
        if (!wanted.count(o)) release.insert(o);
    std::vector<int> request;
    // A wanted set that is not active is requested again, even if it was already requested last
    // time.
    for (int o : wanted)
        if (!active_.count(o)) request.push_back(o);

    // A forced update rebinds every fine row; otherwise only rows under released sets are rebound.
    int top = force ? 0 : fine_rows, bottom = force ? fine_rows : 0;
    {
        // The block scope makes the rebind run as the guard leaves it, after releases and
        // requests, or on a throw.
        rebind_guard guard{*this, top, bottom};
        for (int o : release) {
            tile_set* s = set_of_order(o);
            s->cancel_fetches();
            s->release();
            active_.erase(o);
            // The range is read after release, as in reload_base_imagery.
            top = std::min(top, s->top());
            bottom = std::max(bottom, s->bottom());
        }
        newly_requested_.clear();
        for (int o : request) {
            set_of_order(o)->request();
            newly_requested_.insert(o);
        }
    }
}

// ---- tile routing ----

void globe::request_tile(const tile_address& address) {
    if (stages_->is_cached(tile_cache_id(address))) {
        stages_->load_from_cache(address);
        // A cached tile ends here unless it is due for refresh, in which case it is also
        // downloaded.
        if (!address.refresh) return;
    }
    if (connected_)
        stages_->fetch(address);
    else
        pending_.push_back(address);
}

void globe::fetch_tile(const tile_address& address) {
    stages_->fetch(address);
}

void globe::requeue_overlay(const tile_image& tile) {
    stages_->requeue_overlay(tile);
}

void globe::cancel_tile_fetch(const std::string& cache_id) {
    stages_->cancel_fetch(cache_id);
}

bool globe::is_cached(const std::string& cache_id) {
    return stages_->is_cached(cache_id);
}

void globe::flush_pending_tiles() {
    connected_ = true;
    std::vector<tile_address> pending;
    // pending_ is emptied before any fetch goes out, so it ends up holding only what is queued
    // afterwards.
    pending.swap(pending_);
    for (const auto& a : pending)
        stages_->fetch(a);
}

void globe_on_connected(bool lost) {
    // A lost connection does nothing, and nothing happens when no globe exists.
    if (!lost && globe::instance()) globe::instance()->flush_pending_tiles();
}

void globe::post_loaded_tile(const tile_image& tile) {
    // Called from pipeline threads; the lock pairs with the swap in on_arrival_timer.
    std::lock_guard lock(arrival_mutex_);
    arrivals_.push_back(tile);
}

// A surface tile must have exactly the size and depth of its kind before any node may point into it.
bool globe::arrival_is_sound(const tile_image& tile) const {
    const tile_address& a = tile.address;
    // Clouds and sea-temperature frames are not checked here; bind_frames checks them.
    if (!is_surface_kind(a.kind) && a.kind != tile_kind::stars) return true;
    // An empty or undecoded surface tile would only empty a slot that may hold a good image.
    const auto* image = tile.decoded();
    if (!image || !*image) return false;
    const tile_pixels& p = **image;
    // A level-0 tile is a whole-globe image of 1350 rows; band tiles are 300 rows, one level-10
    // band.
    const int height = a.level == 0 ? 1350 : 300;
    // Depth 16 means two bytes per texel, hence the minimum row stride.
    return p.depth == 16 && p.width == tile_row_texels && p.height == height && p.base &&
           p.row_bytes >= 2 * tile_row_texels;
}

void globe::deliver(tile_set& set, const tile_image& tile, int& top, int& bottom) {
    const tile_kind kind = tile.address.kind;
    if (is_surface_kind(kind)) {
        // Rows over this set are rebound whatever happens below.
        if (int order = order_of(&set); order >= 0) active_.insert(order);
        top = std::min(top, set.top());
        bottom = std::max(bottom, set.bottom());
    }
    try {
        set.tile_loaded(tile);
    } catch (const std::exception& e) {
        // The build stopped half way: drop its nodes and relink the bands below to what the parent answers,
        // so that no node keeps pointing at freed ones.
        report_error("error building rows of " + tile_set_key(tile.address) + ": " + e.what());
        // Dropping the half-built rows and telling the children keeps every node reachable from a
        // row valid.
        set.release_rows();
        set.notify_children();
    }
    switch (kind) {
        case tile_kind::clouds:
        case tile_kind::sst:
            if (frame_listener_) frame_listener_->frame_arrived(tile);
            break;
        case tile_kind::stars:
            // Star rows are not covered by the guard's fine-row range, so they are rebound here.
            bind_star_rows();
            redraw_needed = true;
            break;
        default:
            break;
    }
}

void globe::on_arrival_timer() {
    std::vector<tile_image> arrived;
    {
        std::lock_guard lock(arrival_mutex_);
        // The lock is held only for the swap; delivery below runs without it, so pipeline threads
        // are not blocked.
        arrived.swap(arrivals_);
    }
    int top = fine_rows, bottom = 0;
    // Declared after top and bottom and before the loop, so the rebind happens when the drain
    // returns or throws.
    rebind_guard guard{*this, top, bottom};
    for (const auto& tile : arrived) {
        tile_set* found = tile_set_for_key(tile_set_key(tile.address));
        // A tile whose set cannot be found is dropped without a report.
        if (!found) continue;
        tile_set& set = *found;
        if (!arrival_is_sound(tile)) {
            // A tile without a picture is one that could not be had this time.
            if (tile.decoded() && *tile.decoded())
                report_warning("tile " + tile_cache_id(tile.address) + " has the wrong size; dropped");
            // Forgetting the pending entry lets a later request ask for this tile again.
            set.forget_pending(tile.address);
            continue;
        }
        // Counted only for sound tiles that reached a set.
        ++arrivals_by_id_[tile_cache_id(tile.address)];
        deliver(set, tile, top, bottom);
    }
}

int globe::arrivals_of(const std::string& cache_id) const {
    auto it = arrivals_by_id_.find(cache_id);
    return it == arrivals_by_id_.end() ? 0 : it->second;
}

// ---- imagery switches ----

void globe::reload_base_imagery() {
    int top = fine_rows, bottom = 0;
    {
        rebind_guard guard{*this, top, bottom};
        for (int o : std::set<int>(active_)) {
            // The base root stays active; its data is replaced by reload below.
            if (o == 0) continue;
            set_of_order(o)->cancel_fetches();
            set_of_order(o)->release();
            top = std::min(top, set_of_order(o)->top());
            bottom = std::max(bottom, set_of_order(o)->bottom());
        }
        // Only the base root remains active; the bands are asked for again by the forced update.
        active_.clear();
        active_.insert(0);
        for (int o : newly_requested_)
            set_of_order(o)->cancel_fetches();
        newly_requested_.clear();
        // A whole-globe image of the style before, still on its way, would be dropped on arrival and keep
        // its place in the set's pending list: a change back to that style would then never ask again.
        base_set_->cancel_fetches();
        base_set_->reload();
    }
    // Forced, so every fine row is rebound against the reloaded pyramid.
    update_visible_bands(true);
}

void globe::set_stars_visible(bool on) {
    // Repeating the current setting does nothing.
    if (on == stars_shown_) return;
    stars_shown_ = on;
    if (on) {
        star_set_->request();
    } else {
        star_set_->release();
        // After release the star rows are rebound to what the star set now answers.
        bind_star_rows();
    }
    full_redraw_needed = true;
}

void globe::refresh_imagery(bool force) {
    for (int o : active_)
        set_of_order(o)->refresh_overlays(force);
    redraw_needed = true;
}

void globe::on_sun_moved() {
    // The table exists only once a manual sun has been drawn; otherwise normals are computed per
    // row on demand.
    if (sun_normals_) update_sun_normals();
    refresh_imagery(true);
}

// ---- cloud and sea-surface-temperature frames ----

bool globe::bind_frames(tile_kind kind, const tile_pixels* frame0, const tile_pixels* frame1) {
    if (kind != tile_kind::clouds && kind != tile_kind::sst) return false;
    const int depth = kind == tile_kind::clouds ? 8 : 16;
    // A null frame passes; a present one must be a whole-globe frame of 1350 rows with the layer's
    // depth and a sufficient stride.
    auto sound = [&](const tile_pixels* f) {
        return !f || (f->base && f->width == tile_row_texels && f->height == 1350 && f->depth == depth &&
                      f->row_bytes >= tile_row_texels * depth / 8);
    };
    if (!sound(frame0) || !sound(frame1)) {
        report_warning(std::string(kind == tile_kind::clouds ? "cloud" : "sst") +
                       " frame has the wrong size; dropped");
        return false;
    }
    frame_set& set = kind == tile_kind::clouds ? static_cast<frame_set&>(*cloud_set_) : *sst_set_;
    // A null frame is passed as zero height, zero stride and a null base.
    set.build_frame_rows(frame0 ? frame0->height : 0, frame0 ? frame0->row_bytes : 0,
                         frame0 ? frame0->base : nullptr, frame1 ? frame1->height : 0,
                         frame1 ? frame1->row_bytes : 0, frame1 ? frame1->base : nullptr);
    // Frames are 1350 rows high (checked above), so each frame row serves 1024 fine rows.
    for (int k = 0; k < frame_rows; ++k) {
        // y is the first fine row of frame row k, where the set's node is looked up.
        const int y = k * fine_rows_per_frame_row;
        if (kind == tile_kind::clouds)
            cloud_rows_[static_cast<std::size_t>(k)] =
                set.rows().empty() ? &clear_sky_node : set.node_for_row(y);
        else
            sst_rows_[static_cast<std::size_t>(k)] = set.node_for_row(y);
    }
    redraw_needed = true;
    return true;
}

void globe::unbind_frames(tile_kind kind) {
    if (kind != tile_kind::clouds && kind != tile_kind::sst) return;
    // Rows are pointed at the defaults before the set frees its nodes, so no row points into freed
    // rows.
    if (kind == tile_kind::clouds) cloud_rows_.fill(&clear_sky_node);
    if (kind == tile_kind::sst) sst_rows_.fill(&null_node);
    frame_set& set = kind == tile_kind::clouds ? static_cast<frame_set&>(*cloud_set_) : *sst_set_;
    set.release_rows();
    redraw_needed = true;
}
