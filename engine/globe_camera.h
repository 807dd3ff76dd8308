// The globe's view camera: the eye and its frame for a tilt and altitude, the view rays of the sample pass,
// and the projections between view pixels and positions on the globe.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/level_sector.h"

struct dvec3 {
    double x = 0, y = 0, z = 0;
};
inline dvec3 operator+(dvec3 a, dvec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline dvec3 operator-(dvec3 a, dvec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline dvec3 operator-(dvec3 a) {
    return {-a.x, -a.y, -a.z};
}
inline dvec3 operator*(dvec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double dot(dvec3 a, dvec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline dvec3 cross(dvec3 a, dvec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(dvec3 a) {
    return std::sqrt(dot(a, a));
}
inline dvec3 normalize(dvec3 a) {
    return a * (1.0 / length(a));
}

// Star background rows from the top of the sky sphere to its bottom.
constexpr int star_rows = 1350;

// What one view ray sees: a surface hit, a star-sphere hit, or nothing.
enum class ray_hit { surface, sky, miss };

struct ray_sample {
    ray_hit hit = ray_hit::miss;
    int row = 0;  // fine row (surface) or star row (sky)
    int x = 0;    // fine longitude
};

// A sample as the view's grid keeps it: the index of its row in one table of rows, and the fine longitude.
// Eight bytes a cell keep the stream of cells, which every composed frame reads whole, half as long as a
// pointer would.
struct sample_cell {
    std::uint32_t row;
    std::int32_t x;
};

// Where the surface rows, the star rows and the empty row start in the table that cells index.
struct cell_rows {
    std::uint32_t surface = 0;
    std::uint32_t stars = 0;
    std::uint32_t empty = 0;
};

// The vector unit the sample pass casts its rays on: plain (any processor), AVX2 with fused multiply-add, or
// AVX-512 on top. By default the best the processor has; every unit gives the same samples. A unit the
// processor lacks falls back to the best below it. Returns the previous choice.
enum class ray_lanes { plain, avx2, avx512 };
ray_lanes set_ray_lanes(ray_lanes lanes);

// trunc(acos(c[i]) * units / per) for four cosines, found the way the sample pass finds its rows and
// longitudes: from a quick arc cosine wherever its small error cannot change the result, else from std::acos.
void arc_cosine_indices(const double (&c)[4], double units, double per, int (&out)[4]);

class globe_camera {
  public:
    // Camera for a view of width x height pixels sampled every step pixels.
    void set(int width, int height, double tilt, double altitude, int step);

    int width() const { return width_; }
    int height() const { return height_; }
    int step() const { return step_; }
    double altitude() const { return altitude_; }
    double origin_x() const { return ox_; }
    double origin_y() const { return oy_; }
    double delta_x() const { return dx_; }
    double delta_y() const { return dy_; }
    double reference() const { return reference_; }
    dvec3 eye() const { return eye_; }

    // The sample of grid cell (i, j) (view coordinates ox + i dx, oy + j dy).
    ray_sample sample(int i, int j, bool stars) const { return cast(ox_ + i * dx_, oy_ + j * dy_, stars); }

    // The samples of cells 0 to count - 1 of grid row j; the same as sample() for each, computed in blocks
    // so that the arithmetic of many rays overlaps.
    void sample_row(int j, int count, bool stars, ray_sample* out) const;
    // The same samples as grid cells that index rows from `rows`.
    void sample_row(int j, int count, bool stars, cell_rows rows, sample_cell* out) const;

    // The sample of the ray through aspect-corrected view coordinates (cx, cy).
    ray_sample cast(double cx, double cy, bool stars) const;

    // Latitude (radians) where the ray through (cx, cy) meets the unit sphere; false when it misses.
    bool hit_latitude(double cx, double cy, double& latitude) const;

    // Position (longitude, latitude in degrees) at radius to view pixel; false on the far side of the plane
    // through the centre, and false where the line from the eye meets the unit sphere before the point: the
    // eye is at a finite distance, so less than a half of the surface shows.
    bool latlon_to_screen(double rotation, double longitude, double latitude, double radius, int& px, int& py,
                          double& depth) const;
    // v = (angle, distance from the axis, height along it).
    bool vector_to_screen(double rotation, dvec3 v, int& px, int& py, double& depth) const;
    bool latlon_in_view(double rotation, double longitude, double latitude, double radius) const;
    bool screen_to_sphere(int px, int py, dvec3& out) const;

  private:
    // The globe stands between the eye and the point p (in the frame of the projections).
    bool hidden_by_globe(dvec3 p) const;
    bool project(dvec3 p, int& px, int& py, double& depth, double* vx, double* vy) const;
    dvec3 ray_direction(double cx, double cy) const;
    template <class Emit>
    void sample_row_with(int j, int count, bool stars, sample_cell* cells, cell_rows bases, Emit emit) const;

    int width_ = 0, height_ = 0, step_ = 1;
    double altitude_ = 0;
    dvec3 eye_, right_, up_;
    double scale_ = 1, k_ = 0, ks_ = 0, kc_ = 0, c_ = 0;
    double dx_ = 0, dy_ = 0, ox_ = -0.5, oy_ = -0.5, reference_ = 0, star_term_ = 0;
};
