// The globe: the software renderer of the Earth's surface. It owns the tile-set pyramid, one latitude row
// per fine row, the view samples and the camera; it picks the level of detail, requests and releases bands,
// and binds arriving tiles into the rows.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/compositor.h"
#include "engine/globe_camera.h"
#include "engine/sample_grid.h"
#include "engine/span_row.h"
#include "engine/tile_set.h"
#include "engine/tile_stages.h"
#include "foundation/timer.h"

// Rows within 5 degrees of either pole take their nodes from the whole-globe sets.
constexpr int polar_rows = 38400;

struct visible_range {
    double north = 0;
    double south = 0;
};

// What the cloud and sea-surface-temperature animations hear from the globe that feeds them.
class frame_listener {
  public:
    // A history frame or history list of the layer (tile kind clouds or sst) reached the arrival list.
    virtual void frame_arrived(const tile_image& tile) = 0;
    // The animations pause below close-range altitude.
    virtual void set_paused(bool paused) = 0;
    // The globe is drawn for the first time.
    virtual void first_draw() = 0;

  protected:
    ~frame_listener() = default;
};

class globe : private tile_router {
  public:
    // The globe feeds its tiles into `stages` (none: nothing is fetched or loaded) and owns it.
    explicit globe(std::unique_ptr<tile_stages> stages = nullptr);
    ~globe();
    globe(const globe&) = delete;
    globe& operator=(const globe&) = delete;

    static globe* instance();

    // Samples the view (every step-th pixel) for the camera, then turns the pyramid to `turns`.
    void render(int width, int height, double tilt, double rotation, double altitude, int step, double turns);
    // Composes the samples into the port at `turns`.
    void draw(pixel_port port, double turns);
    void set_rotation(double turns);

    bool screen_to_sphere(int px, int py, dvec3& out) const;
    // Longitude and latitude in degrees of the sample under the pixel; false off the globe.
    bool screen_to_latlon(int px, int py, double& longitude, double& latitude) const;
    bool latlon_to_screen(double longitude, double latitude, double radius, int& px, int& py,
                          double& depth) const;
    bool vector_to_screen(dvec3 v, int& px, int& py, double& depth) const;
    bool latlon_in_view(double longitude, double latitude, double radius) const;

    // Level of detail the view needs, with the visible latitude range (radians).
    int choose_level(visible_range& range) const;
    void update_visible_bands(bool force);
    // From the file cache when it is there (and, for a tile due for refresh, downloaded as well), otherwise
    // downloaded, or kept until the server is reachable.
    void request_tile(const tile_address& address) override;
    // Downloaded now, cached or not.
    void fetch_tile(const tile_address& address);
    void requeue_overlay(const tile_image& tile) override;
    // Any thread: queues a finished tile for the arrival drain.
    void post_loaded_tile(const tile_image& tile);
    void flush_pending_tiles();
    // UI thread, every 0.1 s: hands arrived tiles to their sets and rebinds the rows they cover.
    void on_arrival_timer();
    void reload_base_imagery();
    void set_stars_visible(bool on);
    void refresh_imagery(bool force);
    void on_sun_moved();

    // The animations, while they exist; null detaches them.
    void set_frame_listener(frame_listener* listener) { frame_listener_ = listener; }
    tile_stages& stages() { return *stages_; }

    bool stars_shown() const { return stars_shown_; }
    bool connected() const { return connected_; }
    double rotation_turns() const { return turns_; }
    const globe_camera& camera() const { return camera_; }
    const sample_grid& samples() const { return grid_; }
    const span_row& base_row(int y) const { return base_rows_[static_cast<std::size_t>(y)]; }
    const span_row& star_row(int y) const { return star_rows_[static_cast<std::size_t>(y)]; }
    // What fine row y shows of the cloud and sea-temperature frames, and its sun normal.
    const lookup_node* cloud_node(int y) const;
    const lookup_node* sst_node(int y) const;
    float3 sun_normal(int y) const;
    const std::vector<tile_address>& pending_tiles() const { return pending_; }
    // How often a tile of this cache id reached its set: once, unless it was asked for again.
    int arrivals_of(const std::string& cache_id) const;

    whole_globe_set& base_set() { return *base_set_; }
    whole_globe_set& nrt_set() { return *nrt_set_; }
    whole_globe_set& star_set() { return *star_set_; }
    cloud_set& clouds() { return *cloud_set_; }
    sst_set& sea_temperature() { return *sst_set_; }
    // Band i of level L (1 to 10) of the base family, or of the near-real-time family (levels 1 to 6).
    tile_band& base_band(int level, int band) { return *base_bands_[band_index(level, band)]; }
    tile_band& nrt_band(int level, int band) { return *nrt_bands_[band_index(level, band)]; }
    // Sets that have received tiles and are shown.
    std::vector<tile_set*> active_sets() const;

    // The cloud or sea-surface-temperature animation's two frame buffers (either may be null): builds the
    // layer's frame rows and binds every base row to them. A frame that is not a whole-globe image of the
    // layer's depth (8 bits for clouds, 16 for sea temperature) is refused; false then, and nothing binds.
    bool bind_frames(tile_kind kind, const tile_pixels* frame0, const tile_pixels* frame1);
    // Unloading a layer: its rows fall back to no cloud, or to no sea temperature.
    void unbind_frames(tile_kind kind);

    // Binds the base and near-real-time nodes of fine rows [top, bottom) again.
    void bind_rows(int top, int bottom);

  private:
    static std::size_t band_index(int level, int band) {
        return static_cast<std::size_t>(((9 << (level - 1)) - 9) + band);
    }
    void build_band_tree();
    void build_rows();
    void bind_band(int band, int y0, int y1);
    void bind_star_rows();
    void update_sun_normals();
    void sample_sequence(int width, int height, double tilt, double altitude, int step);
    tile_set* set_of_order(int order) const { return all_sets_[static_cast<std::size_t>(order)]; }
    int order_of(const tile_set* set) const;
    bool arrival_is_sound(const tile_image& tile) const;
    void deliver(tile_set& set, const tile_image& tile, int& top, int& bottom);
    void cancel_tile_fetch(const std::string& cache_id) override;
    bool is_cached(const std::string& cache_id) override;

    std::unique_ptr<tile_stages> stages_;
    frame_listener* frame_listener_ = nullptr;

    bool first_draw_ = true;
    bool first_render_ = true;
    // Every row the samples can see, in one table: the fine rows, the star rows, then the empty row. The
    // storage comes uninitialised so that the cores that make the rows are the ones that first touch it.
    struct row_storage_release {
        void operator()(span_row* rows) const;
    };
    std::unique_ptr<span_row[], row_storage_release> rows_;
    std::span<span_row> base_rows_;
    std::span<span_row> star_rows_;
    span_row* empty_row_ = nullptr;
    // One node per frame row for each frame layer, and the fine rows' sun normals once live shading is used.
    std::array<const lookup_node*, frame_rows> cloud_rows_{};
    std::array<const lookup_node*, frame_rows> sst_rows_{};
    std::unique_ptr<float3[]> sun_normals_;
    row_layers layers_;

    std::unique_ptr<whole_globe_set> base_set_;
    std::unique_ptr<whole_globe_set> nrt_set_;
    std::unique_ptr<whole_globe_set> star_set_;
    std::unique_ptr<cloud_set> cloud_set_;
    std::unique_ptr<sst_set> sst_set_;
    std::vector<std::unique_ptr<tile_band>> base_bands_;  // levels 1 to 10, in level order
    std::vector<std::unique_ptr<tile_band>> nrt_bands_;   // levels 1 to 6
    std::vector<tile_set*> all_sets_;                     // every surface set by a fixed order
    std::unordered_map<const tile_set*, int> order_;
    std::set<int> active_;  // orders of the active sets
    std::set<int> newly_requested_;

    bool connected_ = false;
    std::vector<tile_address> pending_;

    timer arrival_timer_;
    std::mutex arrival_mutex_;
    std::vector<tile_image> arrivals_;
    std::map<std::string, int> arrivals_by_id_;

    sample_grid grid_;
    globe_camera camera_;
    bool stars_shown_ = false;
    double turns_ = 0;
    double rotation_ = 0;
};

// The connection monitor's report: false when the server became reachable (pending tiles go out), true
// when the connection was lost (nothing to do).
void globe_on_connected(bool lost);
