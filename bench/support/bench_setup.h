// Set-up the benchmarks share: a fresh database in a private temporary folder, and a flat camera over a
// 1280 x 800 sprite world on which the map icons are placed and drawn.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/db/database.h"
#include "imaging/place_services.h"
#include "imaging/sprite.h"
#include "sample_server/data/artwork.h"
#include "sample_server/data/encode.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/schema.h"

namespace bench_setup {

// Asks the kernel to drop the file's pages from its cache, so that the next read comes from the disk.
inline void drop_from_cache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The schema in a new database file under /tmp, removed with everything in its folder at the end.
class temp_database {
  public:
    explicit temp_database(const std::string& prefix = "mv_bench") {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the benchmark");
        dir_ = pattern;
        db::set_database_path(dir_ + "/bench.db");
        create_schema(db::get_connection());
    }
    ~temp_database() {
        db::close_all_connections();
        std::filesystem::remove_all(dir_);
    }
    temp_database(const temp_database&) = delete;
    temp_database& operator=(const temp_database&) = delete;
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
};

// An archive of square one-colour pictures in the file cache under the image prefix, as after the first
// run, so that icons take it from memory; frame f is tinted by tint + f.
inline void cache_pictures(db::connection& c, const std::string& name, int size, int frames, int tint = 0) {
    std::vector<std::string> encoded;
    for (int f = 0; f < frames; ++f) {
        auto p = sample::new_picture(size, size, 24);
        p->fill(p->bounds(), {0xFFFF, static_cast<std::uint16_t>((tint + f) * 1800), 0});
        encoded.push_back(sample::encode_png(*p));
    }
    std::istringstream in(sample::frame_archive(encoded, 1000000));
    file_cache_put(c, default_image_prefix() + name, 2460000.0, in);
}

// Longitude and latitude map linearly onto the view, each degree a number of pixels from the centre;
// turn() moves the view a little, as an auto-rotating globe does every frame, so that every icon moves.
class flat_camera {
  public:
    // depth_per_degree: how much the depth (20 at the equator) grows with latitude, for icons of many scales.
    flat_camera(double x_pixels_per_degree, double y_pixels_per_degree, double depth_per_degree)
        : x_scale_(x_pixels_per_degree), y_scale_(y_pixels_per_degree), depth_per_degree_(depth_per_degree) {}

    void turn() { shift_ = shift_ > 1 ? 0 : shift_ + 0.3; }

    bool project(double angle, double axis, double height, int& x, int& y, double& depth) const {
        // The icons' positions are made with a single-precision degree.
        const double k = static_cast<float>(3.14159265358979323846 / 180.0);
        const double longitude = angle / k + shift_;
        const double latitude = 90 - std::atan2(axis, height) / k;
        x = static_cast<int>(640 + longitude * x_scale_);
        y = static_cast<int>(400 - latitude * y_scale_);
        depth = 20 + latitude * depth_per_degree_;
        return true;
    }

  private:
    double x_scale_, y_scale_, depth_per_degree_;
    double shift_ = 0;
};

// A view that projects through the camera at zoom position 1 and switches nothing.
class flat_view : public no_view_services {
  public:
    explicit flat_view(const flat_camera& camera) : camera_(camera) {}
    bool vector_to_screen(double angle, double axis, double height, int& x, int& y,
                          double& depth) const override {
        return camera_.project(angle, axis, height, x, y, depth);
    }

  private:
    const flat_camera& camera_;
};

// A 16-bit 1280 x 800 sprite world over the camera's flat view, as the view's default; the default is given
// back at the end.
class icon_world {
  public:
    explicit icon_world(flat_camera& camera) : view(camera), world(view) {
        world.reset_params(nullptr, {1280, 800}, 16);
        default_sprite_world = &world;
    }
    ~icon_world() {
        default_sprite_world = nullptr;
        places() = place_services{};
    }
    icon_world(const icon_world&) = delete;
    icon_world& operator=(const icon_world&) = delete;

    flat_view view;
    sprite_world world;
};

}  // namespace bench_setup
