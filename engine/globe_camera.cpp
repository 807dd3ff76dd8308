#include "engine/globe_camera.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/camera_state.h"

namespace {

constexpr double eye_distance = -20;
constexpr double focal = 72;
constexpr double epsilon = 2.220446049250313e-16;
constexpr double pi_single = static_cast<double>(pi_f);

int fine_longitude(double lambda) {
    int x = static_cast<int>(lambda * fine_turn / (2 * pi_single));
    return std::clamp(x, 0, fine_turn);
}

}  // namespace

void globe_camera::set(int width, int height, double tilt, double altitude, int step) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    step_ = std::max(step, 1);
    altitude_ = altitude;
    eye_ = dvec3{0, -std::sin(tilt), std::cos(tilt)} * eye_distance;
    double v = 1 / (1000 / altitude - 1 / eye_distance);
    scale_ = std::abs(v / eye_distance) * focal;
    k_ = 1 / (eye_distance * scale_);
    ks_ = std::sin(tilt) * k_;
    kc_ = std::cos(tilt) * k_;
    right_ = normalize(cross(dvec3{0, 1, 0}, eye_));
    up_ = normalize(cross(right_, eye_));
    c_ = dot(eye_, eye_) - 1;

    dx_ = static_cast<double>(step_) / width_;
    dy_ = static_cast<double>(step_) / height_;
    ox_ = oy_ = -0.5;
    reference_ = width_;
    if (width_ > height_) {
        reference_ = height_;
        dx_ = dy_;
        ox_ = static_cast<double>(height_ - width_) / (2.0 * height_) - 0.5;
    } else if (height_ > width_) {
        reference_ = width_;
        dy_ = dx_;
        oy_ = static_cast<double>(width_ - height_) / (2.0 * width_) - 0.5;
    }
    double m = -std::min(ox_, oy_);
    star_term_ = m * altitude / ((3 - m) * 20 + 15);
}

dvec3 globe_camera::ray_direction(double cx, double cy) const {
    return normalize(-eye_ + right_ * (scale_ * cx) - up_ * (scale_ * cy));
}

ray_sample globe_camera::cast(double cx, double cy, bool stars) const {
    dvec3 d = ray_direction(cx, cy);
    double tau = dot(-eye_, d);
    double delta = tau * tau - c_;
    ray_sample out;
    double s;
    if (delta >= 0) {
        s = tau - std::sqrt(delta);
        out.hit = ray_hit::surface;
    } else if (stars) {
        if (delta + star_term_ < 0) {
            out.hit = ray_hit::sky;
            return out;
        }
        s = tau + std::sqrt(delta + star_term_);
        out.hit = ray_hit::sky;
    } else {
        return out;
    }
    dvec3 p = eye_ + d * s;
    double r = length(p);
    double u = std::clamp(-p.y / r, -1.0, 1.0);
    double phi = std::acos(u);
    double sin_phi = std::sqrt(1 - u * u);
    double lambda;
    if (sin_phi <= epsilon) {
        lambda = 0;
    } else {
        double q = p.z / (r * sin_phi);
        if (q < -1 || q > 1)
            lambda = p.z > 0 ? 0 : pi_single;
        else
            lambda = std::acos(q);
        if (p.x < epsilon) lambda = 2 * pi_single - lambda;
    }
    if (sin_phi <= epsilon) lambda = 0;
    out.x = fine_longitude(lambda);
    if (out.hit == ray_hit::surface)
        out.row = std::clamp(static_cast<int>(phi * fine_rows / pi_single), 0, fine_rows - 1);
    else
        out.row = std::clamp(static_cast<int>(phi * star_rows / pi_single), 0, star_rows - 1);
    return out;
}

namespace {

// Four lanes of doubles. Every lane goes through the same IEEE operations, in the same order, as cast(), and
// the build never fuses a multiply into an add, so a lane's result is bit for bit the scalar one.
typedef double lanes __attribute__((vector_size(32)));
typedef long long lane_masks __attribute__((vector_size(32)));

// What the ray arithmetic leaves for the arc cosines, per ray of a block.
enum ray_kind : std::uint8_t { kind_surface, kind_sky, kind_miss, kind_beyond_sky };

struct ray_block {
    double u[64], q[64], px[64], pz[64];
    double phi[64], lambda[64];  // colatitude and longitude, radians
    int row[64], x[64];          // in rows of the sphere hit and fine longitude units
    std::uint8_t kind[64], pole[64];
};
typedef int int_lanes __attribute__((vector_size(16)));

struct ray_frame {
    double ex, ey, ez, rx, ry, rz, ux, uy, uz, scale, c, star_term, ox, dx;
};

// Rays first to first + 3 of the row at view height cy, into slots k to k + 3 of the block.
__attribute__((always_inline)) inline void cast_four(const ray_frame& f, double cy, int first, bool stars,
                                                     ray_block& b, int k) {
    const lanes index{double(first + k), double(first + k + 1), double(first + k + 2), double(first + k + 3)};
    const lanes cx = (lanes{} + f.ox) + index * f.dx;
    const lanes sx = f.scale * cx;
    const double sy = f.scale * cy;
    // normalize(-E + R * (S cx) - U * (S cy))
    const lanes ax = (-f.ex + f.rx * sx) - f.ux * sy;
    const lanes ay = (-f.ey + f.ry * sx) - f.uy * sy;
    const lanes az = (-f.ez + f.rz * sx) - f.uz * sy;
    lanes len;
    const lanes len2 = ax * ax + ay * ay + az * az;
    for (int l = 0; l < 4; ++l)
        len[l] = std::sqrt(len2[l]);
    const lanes inv = 1.0 / len;
    const lanes dx = ax * inv, dy = ay * inv, dz = az * inv;
    const lanes tau = -f.ex * dx + -f.ey * dy + -f.ez * dz;
    const lanes delta = tau * tau - f.c;
    const lane_masks surface = delta >= 0;
    const lanes beyond = delta + f.star_term;
    const lanes root_of = surface ? delta : (beyond >= 0 ? beyond : lanes{});
    lanes root;
    for (int l = 0; l < 4; ++l)
        root[l] = std::sqrt(root_of[l]);
    const lanes s = surface ? tau - root : tau + root;
    const lanes px = f.ex + dx * s, py = f.ey + dy * s, pz = f.ez + dz * s;
    const lanes r2 = px * px + py * py + pz * pz;
    lanes r;
    for (int l = 0; l < 4; ++l)
        r[l] = std::sqrt(r2[l]);
    const lanes t = -py / r;
    const lanes u = t < -1.0 ? (lanes{} - 1.0) : (1.0 < t ? (lanes{} + 1.0) : t);
    const lanes sin2 = 1.0 - u * u;
    lanes sin_phi;
    for (int l = 0; l < 4; ++l)
        sin_phi[l] = std::sqrt(sin2[l]);
    const lane_masks pole = sin_phi <= epsilon;
    const lanes q = pole ? lanes{} : pz / (r * sin_phi);
    for (int l = 0; l < 4; ++l) {
        b.u[k + l] = u[l];
        b.q[k + l] = q[l];
        b.px[k + l] = px[l];
        b.pz[k + l] = pz[l];
        b.pole[k + l] = pole[l] != 0;
        b.kind[k + l] = surface[l]       ? kind_surface
                        : !stars         ? kind_miss
                        : beyond[l] >= 0 ? kind_sky
                                         : kind_beyond_sky;
    }
}

__attribute__((always_inline)) inline void cast_block(const ray_frame& f, double cy, int first, int n,
                                                      bool stars, ray_block& b) {
    for (int k = 0; k < n; k += 4)
        cast_four(f, cy, first, stars, b, k);
}

__attribute__((always_inline)) inline int_lanes clamp_lanes(int_lanes v, int low, int high) {
    v = v < low ? int_lanes{} + low : v;
    return v > high ? int_lanes{} + high : v;
}

// Rows and fine longitudes of the block from its angles, four at a time.
__attribute__((always_inline)) inline void index_block(int n, ray_block& b) {
    for (int k = 0; k < n; k += 4) {
        lanes phi, lambda;
        std::memcpy(&phi, b.phi + k, sizeof phi);
        std::memcpy(&lambda, b.lambda + k, sizeof lambda);
        const int_lanes x = __builtin_convertvector(lambda * double(fine_turn) / (2 * pi_single), int_lanes);
        const int_lanes fine = __builtin_convertvector(phi * double(fine_rows) / pi_single, int_lanes);
        const int_lanes star = __builtin_convertvector(phi * double(star_rows) / pi_single, int_lanes);
        const int_lanes surface{b.kind[k] == kind_surface, b.kind[k + 1] == kind_surface,
                                b.kind[k + 2] == kind_surface, b.kind[k + 3] == kind_surface};
        const int_lanes row =
            surface != 0 ? clamp_lanes(fine, 0, fine_rows - 1) : clamp_lanes(star, 0, star_rows - 1);
        const int_lanes xs = clamp_lanes(x, 0, fine_turn);
        std::memcpy(b.row + k, &row, sizeof row);
        std::memcpy(b.x + k, &xs, sizeof xs);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void cast_block_wide(const ray_frame& f, double cy, int first, int n,
                                                     bool stars, ray_block& b) {
    cast_block(f, cy, first, n, stars, b);
}

__attribute__((target("avx2"))) void index_block_wide(int n, ray_block& b) {
    index_block(n, b);
}
const bool wide_lanes_available = __builtin_cpu_supports("avx2");
#else
void cast_block_wide(const ray_frame& f, double cy, int first, int n, bool stars, ray_block& b) {
    cast_block(f, cy, first, n, stars, b);
}
void index_block_wide(int n, ray_block& b) {
    index_block(n, b);
}
const bool wide_lanes_available = false;
#endif

void cast_block_plain(const ray_frame& f, double cy, int first, int n, bool stars, ray_block& b) {
    cast_block(f, cy, first, n, stars, b);
}
void index_block_plain(int n, ray_block& b) {
    index_block(n, b);
}

bool wide_lanes = wide_lanes_available;

}  // namespace

bool set_wide_ray_lanes(bool on) {
    const bool was = wide_lanes;
    wide_lanes = on && wide_lanes_available;
    return was;
}

void globe_camera::sample_row(int j, int count, bool stars, ray_sample* out) const {
    constexpr int block = 64;
    const double cy = oy_ + j * dy_;
    const ray_frame frame{eye_.x, eye_.y, eye_.z, right_.x, right_.y,   right_.z, up_.x,
                          up_.y,  up_.z,  scale_, c_,       star_term_, ox_,      dx_};
    ray_block b;
    for (int first = 0; first < count; first += block) {
        const int n = std::min(block, count - first);
        // First the arithmetic of every ray of the block, four at a time, then the arc cosines.
        if (wide_lanes)
            cast_block_wide(frame, cy, first, n, stars, b);
        else
            cast_block_plain(frame, cy, first, n, stars, b);
        // The arc cosines, one ray at a time (up to the end of the last group of four); rays that see
        // nothing keep angles of 0.
        const int rounded = (n + 3) & ~3;
        for (int k = 0; k < rounded; ++k) {
            b.phi[k] = b.lambda[k] = 0;
            if (b.kind[k] == kind_miss || b.kind[k] == kind_beyond_sky) continue;
            b.phi[k] = std::acos(b.u[k]);
            if (b.pole[k]) continue;
            if (b.q[k] < -1 || b.q[k] > 1)
                b.lambda[k] = b.pz[k] > 0 ? 0 : pi_single;
            else
                b.lambda[k] = std::acos(b.q[k]);
            if (b.px[k] < epsilon) b.lambda[k] = 2 * pi_single - b.lambda[k];
        }
        if (wide_lanes)
            index_block_wide(n, b);
        else
            index_block_plain(n, b);
        for (int k = 0; k < n; ++k) {
            ray_sample& o = out[first + k];
            // The corners beyond the sky sphere take star row 0 at longitude 0.
            const std::uint8_t kind = b.kind[k];
            o.hit = kind == kind_surface ? ray_hit::surface
                    : kind == kind_miss  ? ray_hit::miss
                                         : ray_hit::sky;
            const bool seen = kind == kind_surface || kind == kind_sky;
            o.row = seen ? b.row[k] : 0;
            o.x = seen ? b.x[k] : 0;
        }
    }
}

bool globe_camera::hit_latitude(double cx, double cy, double& latitude) const {
    dvec3 d = ray_direction(cx, cy);
    double tau = dot(-eye_, d);
    double delta = tau * tau - c_;
    if (delta < 0) return false;
    dvec3 p = eye_ + d * (tau - std::sqrt(delta));
    latitude = pi_single / 2 - std::acos(std::clamp(-p.y / length(p), -1.0, 1.0));
    return true;
}

bool globe_camera::project(dvec3 p, int& px, int& py, double& depth, double* vx, double* vy) const {
    if (dot(eye_, p) > 0) return false;
    dvec3 q = eye_ - p;
    double l = length(q);
    double x = q.x * l * k_;
    double y = (q.y * kc_ + q.z * ks_) * l;
    depth = (q.z * kc_ - q.y * ks_) * l * 0.1;
    if (vx) *vx = x;
    if (vy) *vy = y;
    px = static_cast<int>(-(x + ox_) * reference_);
    py = static_cast<int>(-(y + oy_) * reference_);
    return true;
}

bool globe_camera::latlon_to_screen(double rotation, double longitude, double latitude, double radius,
                                    int& px, int& py, double& depth) const {
    double theta = rotation - longitude * deg_to_rad_f;
    double c = (90 - latitude) * deg_to_rad_f;
    dvec3 p{std::sin(theta) * std::sin(c) * radius, radius * std::cos(c),
            std::cos(theta) * std::sin(c) * radius};
    return project(p, px, py, depth, nullptr, nullptr);
}

bool globe_camera::vector_to_screen(double rotation, dvec3 v, int& px, int& py, double& depth) const {
    double theta = rotation - v.x;
    dvec3 p{std::sin(theta) * v.y, v.z, std::cos(theta) * v.y};
    return project(p, px, py, depth, nullptr, nullptr);
}

bool globe_camera::latlon_in_view(double rotation, double longitude, double latitude, double radius) const {
    double theta = rotation - longitude * deg_to_rad_f;
    double c = (90 - latitude) * deg_to_rad_f;
    dvec3 p{std::sin(theta) * std::sin(c) * radius, radius * std::cos(c),
            std::cos(theta) * std::sin(c) * radius};
    int px, py;
    double depth, x, y;
    if (!project(p, px, py, depth, &x, &y)) return false;
    return std::abs(x) <= 0.5 && std::abs(y) <= 0.5;
}

bool globe_camera::screen_to_sphere(int px, int py, dvec3& out) const {
    dvec3 d = normalize(right_ * (scale_ * (static_cast<double>(px) / width_ - 0.5)) -
                        up_ * (scale_ * (static_cast<double>(py) / height_ - 0.5)) - eye_);
    double tau = dot(-eye_, d);
    double delta = tau * tau - c_;
    if (delta < 0) return false;
    double s = tau - std::sqrt(delta);
    if (s <= 0) return false;
    out = normalize(eye_ + d * s);
    return true;
}
