#include "engine/globe_camera.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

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

// Row (of the surface or of the stars) and fine longitude of a point from the cosines of its colatitude (u)
// and of its longitude (q, 0 at a pole), and the point's x and z for the longitude's half and the clamps.
void exact_indices(double u, double q, double px, double pz, bool pole, bool surface, int& row, int& x) {
    const double phi = std::acos(u);
    double lambda = 0;
    if (!pole) {
        if (q < -1 || q > 1)
            lambda = pz > 0 ? 0 : pi_single;
        else
            lambda = std::acos(q);
        if (px < epsilon) lambda = 2 * pi_single - lambda;
    }
    x = fine_longitude(lambda);
    if (surface)
        row = std::clamp(static_cast<int>(phi * fine_rows / pi_single), 0, fine_rows - 1);
    else
        row = std::clamp(static_cast<int>(phi * star_rows / pi_single), 0, star_rows - 1);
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
    double sin_phi = std::sqrt(1 - u * u);
    bool pole = sin_phi <= epsilon;
    double q = pole ? 0 : p.z / (r * sin_phi);
    exact_indices(u, q, p.x, p.z, pole, out.hit == ray_hit::surface, out.row, out.x);
    return out;
}

namespace {

// Four lanes of doubles. Every lane goes through the same IEEE operations, in the same order, as cast(), and
// the build never fuses a multiply into an add, so a lane's result is bit for bit the scalar one.
typedef double lanes __attribute__((vector_size(32)));
typedef long long lane_masks __attribute__((vector_size(32)));
typedef int int_lanes __attribute__((vector_size(16)));

// What the ray arithmetic leaves for the angles, per ray of a block.
enum class ray_kind : int { surface, sky, miss, beyond_sky };
// The kinds as the vector arithmetic carries them, one int lane per ray.
constexpr int kind_surface = static_cast<int>(ray_kind::surface), kind_sky = static_cast<int>(ray_kind::sky),
              kind_miss = static_cast<int>(ray_kind::miss),
              kind_beyond_sky = static_cast<int>(ray_kind::beyond_sky);

constexpr int block_rays = 64;

struct ray_block {
    double u[block_rays], q[block_rays], px[block_rays], pz[block_rays];
    long long surface[block_rays];       // all bits set for a ray that meets the globe
    long long pole[block_rays];          // all bits set for a ray at a pole
    int row[block_rays], x[block_rays];  // in rows of the sphere hit and fine longitude units
    int unsure[block_rays];              // the quick arc cosine may have given another row or longitude
    ray_kind kind[block_rays];
    int written;  // rays already written to the grid's cells
};

struct ray_frame {
    double ex, ey, ez, rx, ry, rz, ux, uy, uz, scale, c, star_term, ox, dx;
};

// The arc cosines are the costliest step of a ray, and only the row and fine longitude they give count. A
// series gives them four at a time to within quick_acos_error; a row or longitude that an error that small
// could change (its scaled angle lies that close to a whole number) is taken from std::acos instead.

// asin(s) = s + s z P(z) with z = s^2 and P(z) = sum of asin_terms[n] z^n; for |s| <= 1/2 the series cut
// after the fourteen terms below is off by under 4e-12.
constexpr int asin_term_count = 14;
constexpr std::array<double, asin_term_count> make_asin_terms() {
    // The series' coefficients: (2n)! / (4^n (n!)^2 (2n + 1)) of s^(2n + 1), from n = 1 on.
    std::array<double, asin_term_count> a{};
    double term = 1;
    for (int n = 1; n <= asin_term_count; ++n) {
        term = term * ((2.0 * n - 1) * (2.0 * n - 1)) / ((2.0 * n) * (2.0 * n + 1));
        a[static_cast<std::size_t>(n - 1)] = term;
    }
    return a;
}
constexpr std::array<double, asin_term_count> asin_terms = make_asin_terms();

// The largest difference, in radians, between quick_acos and std::acos that the index test allows for; the
// series stays ten times closer (the tests hold it to that).
constexpr double quick_acos_error = 1e-10;
// The same in units of the scaled angle: at most 2764800 / (2 pi) units a radian, and the scaling's own
// rounding, under 1e-9 units, on top.
constexpr double index_margin = quick_acos_error * 440000 + 1e-9;

// The angle steps work on W lanes at once: four on the plain and AVX2 units, eight where the processor has
// 512-bit vectors.
template <int W>
struct wide {
    typedef double real __attribute__((vector_size(8 * W)));
    typedef long long mask __attribute__((vector_size(8 * W)));
    typedef int integer __attribute__((vector_size(4 * W)));
    typedef float single __attribute__((vector_size(4 * W)));
};

// sqrt(z) for 0 <= z <= 1/4 to a relative 1e-13 or, under 1e-30, to 1e-15: the processor's estimate of the
// reciprocal root refined twice by Newton's rule, which keeps the divider, which the rays need, free.
template <int W>
__attribute__((always_inline)) inline void quick_sqrt(const typename wide<W>::real& z,
                                                      typename wide<W>::real& out) {
    using real = typename wide<W>::real;
#if defined(__x86_64__)
    if constexpr (W == 4) {
        const real zc = z < 1e-30 ? real{} + 1e-30 : z;
        real y = __builtin_convertvector(_mm_rsqrt_ps(__builtin_convertvector(zc, wide<4>::single)), real);
        y = y * (1.5 - 0.5 * zc * (y * y));
        y = y * (1.5 - 0.5 * zc * (y * y));
        out = zc * y;
        return;
    }
#endif
    for (int l = 0; l < W; ++l)
        out[l] = std::sqrt(z[l]);
}

// out = a * b + c, in one rounding where the processor fuses them.
template <int W, bool Fused, class C>
__attribute__((always_inline)) inline void mul_add(const typename wide<W>::real& a,
                                                   const typename wide<W>::real& b, const C& c,
                                                   typename wide<W>::real& out) {
    if constexpr (Fused) {
        for (int l = 0; l < W; ++l) {
            if constexpr (std::is_same_v<C, double>)
                out[l] = __builtin_fma(a[l], b[l], c);
            else
                out[l] = __builtin_fma(a[l], b[l], c[l]);
        }
    } else {
        out = a * b + c;
    }
}

// P(z) in pairs, pairs of pairs and so on (Estrin's scheme): a chain of four steps instead of fourteen.
template <int W, bool Fused>
__attribute__((always_inline)) inline void asin_series(const typename wide<W>::real& z,
                                                       typename wide<W>::real& out) {
    using real = typename wide<W>::real;
    static_assert(asin_term_count == 14);
    const auto& c = asin_terms;
    const real z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    real p[7];
    for (std::size_t i = 0; i < 7; ++i)
        mul_add<W, Fused>(real{} + c[2 * i + 1], z, c[2 * i], p[i]);
    real q0, q1, q2, o0, o1;
    mul_add<W, Fused>(p[1], z2, p[0], q0);
    mul_add<W, Fused>(p[3], z2, p[2], q1);
    mul_add<W, Fused>(p[5], z2, p[4], q2);
    mul_add<W, Fused>(q1, z4, q0, o0);
    mul_add<W, Fused>(p[6], z4, q2, o1);
    mul_add<W, Fused>(o1, z8, o0, out);
}

template <int W, bool Fused>
__attribute__((always_inline)) inline void quick_acos(const typename wide<W>::real& c,
                                                      typename wide<W>::real& out) {
    using real = typename wide<W>::real;
    constexpr double half_pi = 1.57079632679489661923, pi = 3.14159265358979323846;
    const real a = c < 0 ? -c : c;
    const typename wide<W>::mask outer = a > 0.5;
    // Beyond 1/2, acos |c| = 2 asin(sqrt((1 - |c|) / 2)), which brings the series back within 1/2.
    const real z = outer ? (1.0 - a) * 0.5 : a * a;
    real root, p;
    quick_sqrt<W>(z, root);
    const real s = outer ? root : a;
    asin_series<W, Fused>(z, p);
    const real asin_s = s + s * z * p;
    const real inner_acos = c < 0 ? half_pi + asin_s : half_pi - asin_s;
    const real outer_acos = c < 0 ? pi - 2.0 * asin_s : 2.0 * asin_s;
    out = outer ? outer_acos : inner_acos;
}

// trunc(angle * scale), with the lanes whose result the angle's error could change marked in unsure. The
// exact index divides by pi where this multiplies by the quotient; the margin covers that rounding too.
template <int W>
__attribute__((always_inline)) inline void index_lanes(const typename wide<W>::real& angle,
                                                       const typename wide<W>::real& scale,
                                                       typename wide<W>::integer& unsure,
                                                       typename wide<W>::integer& out) {
    using integer = typename wide<W>::integer;
    const typename wide<W>::real t = angle * scale;
    out = __builtin_convertvector(t, integer);
    const integer low = __builtin_convertvector(t - index_margin, integer);
    const integer high = __builtin_convertvector(t + index_margin, integer);
    unsure |= (low != out) | (high != out);
}

// Rows and fine longitudes of rays k to k + W - 1 from the cosines of their colatitudes (u) and longitudes
// (q) that cast_rays left in the block, by the rules of exact_indices(); lanes that need std::acos are marked
// in the block's unsure.
template <int W, bool Fused>
__attribute__((always_inline)) inline void index_rays(ray_block& b, int k, sample_cell* cells,
                                                      const cell_rows& bases) {
    using real = typename wide<W>::real;
    using mask = typename wide<W>::mask;
    using integer = typename wide<W>::integer;
    real u, q, px, pz;
    mask surface, pole;
    std::memcpy(&u, b.u + k, sizeof u);
    std::memcpy(&q, b.q + k, sizeof q);
    std::memcpy(&px, b.px + k, sizeof px);
    std::memcpy(&pz, b.pz + k, sizeof pz);
    std::memcpy(&surface, b.surface + k, sizeof surface);
    std::memcpy(&pole, b.pole + k, sizeof pole);
    real phi, lambda;
    quick_acos<W, Fused>(u, phi);
    quick_acos<W, Fused>(q, lambda);
    lambda = (q < -1.0) | (q > 1.0) ? (pz > 0 ? real{} : real{} + pi_single) : lambda;
    lambda = px < epsilon ? 2 * pi_single - lambda : lambda;
    lambda = pole != 0 ? real{} : lambda;
    const real row_scale = surface != 0 ? real{} + fine_rows / pi_single : real{} + star_rows / pi_single;
    const real x_scale = real{} + fine_turn / (2 * pi_single);
    integer unsure{}, fine, x;
    index_lanes<W>(phi, row_scale, unsure, fine);
    index_lanes<W>(lambda, x_scale, unsure, x);
    const integer on_surface = __builtin_convertvector(surface, integer);
    const integer top = on_surface != 0 ? integer{} + (fine_rows - 1) : integer{} + (star_rows - 1);
    fine = fine < 0 ? integer{} : fine;
    fine = fine > top ? top : fine;
    x = x < 0 ? integer{} : x;
    x = x > fine_turn ? integer{} + fine_turn : x;
    // Rays that see nothing, and the corners beyond the sky sphere, take row 0 at longitude 0.
    integer kind;
    std::memcpy(&kind, b.kind + k, sizeof kind);
    const integer seen = (kind == kind_surface) | (kind == kind_sky);
    fine &= seen;
    x &= seen;
    unsure &= seen;
    std::memcpy(b.row + k, &fine, sizeof fine);
    std::memcpy(b.x + k, &x, sizeof x);
    std::memcpy(b.unsure + k, &unsure, sizeof unsure);
    if (!cells) return;
    // The grid's cells, (row index, longitude) pairs, for all W rays at once.
    const integer base = kind == kind_surface ? integer{} + int(bases.surface)
                         : kind == kind_miss  ? integer{} + int(bases.empty)
                                              : integer{} + int(bases.stars);
    const integer index = base + fine;
    if constexpr (W == 4) {
        const auto pairs = __builtin_shufflevector(index, x, 0, 4, 1, 5, 2, 6, 3, 7);
        std::memcpy(cells + k, &pairs, sizeof pairs);
    } else {
        static_assert(W == 8);
        const auto pairs =
            __builtin_shufflevector(index, x, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
        std::memcpy(cells + k, &pairs, sizeof pairs);
    }
}

// Rays first + k to first + k + W - 1 of the row at view height cy, into the same slots of the block.
template <int W>
__attribute__((always_inline)) inline void cast_rays(const ray_frame& f, double cy, int first, bool stars,
                                                     ray_block& b, int k) {
    using real = typename wide<W>::real;
    using mask = typename wide<W>::mask;
    real lane;
    for (int l = 0; l < W; ++l)
        lane[l] = l;
    const real index = double(first + k) + lane;  // whole numbers: exact
    const real cx = (real{} + f.ox) + index * f.dx;
    const real sx = f.scale * cx;
    const double sy = f.scale * cy;
    // normalize(-E + R * (S cx) - U * (S cy))
    const real ax = (-f.ex + f.rx * sx) - f.ux * sy;
    const real ay = (-f.ey + f.ry * sx) - f.uy * sy;
    const real az = (-f.ez + f.rz * sx) - f.uz * sy;
    real len;
    const real len2 = ax * ax + ay * ay + az * az;
    for (int l = 0; l < W; ++l)
        len[l] = std::sqrt(len2[l]);
    const real inv = 1.0 / len;
    const real dx = ax * inv, dy = ay * inv, dz = az * inv;
    const real tau = -f.ex * dx + -f.ey * dy + -f.ez * dz;
    const real delta = tau * tau - f.c;
    const mask surface = delta >= 0;
    const real beyond = delta + f.star_term;
    const real root_of = surface ? delta : (beyond >= 0 ? beyond : real{});
    real root;
    for (int l = 0; l < W; ++l)
        root[l] = std::sqrt(root_of[l]);
    const real s = surface ? tau - root : tau + root;
    const real px = f.ex + dx * s, py = f.ey + dy * s, pz = f.ez + dz * s;
    const real r2 = px * px + py * py + pz * pz;
    real r;
    for (int l = 0; l < W; ++l)
        r[l] = std::sqrt(r2[l]);
    const real t = -py / r;
    const real u = t < -1.0 ? (real{} - 1.0) : (1.0 < t ? (real{} + 1.0) : t);
    const real sin2 = 1.0 - u * u;
    real sin_phi;
    for (int l = 0; l < W; ++l)
        sin_phi[l] = std::sqrt(sin2[l]);
    const mask pole = sin_phi <= epsilon;
    const real q = pole ? real{} : pz / (r * sin_phi);
    std::memcpy(b.u + k, &u, sizeof u);
    std::memcpy(b.q + k, &q, sizeof q);
    std::memcpy(b.px + k, &px, sizeof px);
    std::memcpy(b.pz + k, &pz, sizeof pz);
    std::memcpy(b.pole + k, &pole, sizeof pole);
    std::memcpy(b.surface + k, &surface, sizeof surface);
    using integer = typename wide<W>::integer;
    const integer in_sky = __builtin_convertvector(beyond >= 0, integer);
    const integer off_globe =
        stars ? (in_sky != 0 ? integer{} + kind_sky : integer{} + kind_beyond_sky) : integer{} + kind_miss;
    const integer kind =
        __builtin_convertvector(surface, integer) != 0 ? integer{} + kind_surface : off_globe;
    std::memcpy(b.kind + k, &kind, sizeof kind);
}

template <bool Fused>
__attribute__((always_inline)) inline void cosine_indices(const double (&c)[4], double units, double per,
                                                          int (&out)[4]) {
    wide<4>::real v, angle;
    std::memcpy(&v, c, sizeof v);
    quick_acos<4, Fused>(v, angle);
    const wide<4>::real scale = wide<4>::real{} + units / per;
    wide<4>::integer unsure{}, i;
    index_lanes<4>(angle, scale, unsure, i);
    for (int l = 0; l < 4; ++l)
        out[l] = unsure[l] ? static_cast<int>(std::acos(c[l]) * units / per) : i[l];
}

// First the arithmetic of every ray of the block, which waits on the divider, then the angles, which keep
// the multipliers busy.
// First the arithmetic of every ray of the block, which waits on the divider, then the angles, which keep
// the multipliers busy. With cells, the rays of every whole group of W are also written there as grid
// cells; b.written tells how many.
template <int W, bool Fused>
__attribute__((always_inline)) inline void cast_block(const ray_frame& f, double cy, int first, int n,
                                                      bool stars, ray_block& b, sample_cell* cells,
                                                      const cell_rows& bases) {
    for (int k = 0; k < n; k += W)
        cast_rays<W>(f, cy, first, stars, b, k);
    const int whole = n / W * W;
    for (int k = 0; k < whole; k += W)
        index_rays<W, Fused>(b, k, cells, bases);
    if (whole < n) index_rays<W, Fused>(b, whole, nullptr, bases);
    b.written = cells ? whole : 0;
}

// One way of casting a block and of the test's arc cosines, for each vector unit the processor may have.
struct ray_unit {
    void (*cast)(const ray_frame&, double, int, int, bool, ray_block&, sample_cell*, const cell_rows&);
    void (*cosines)(const double (&)[4], double, double, int (&)[4]);
};

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void cast_block_avx2(const ray_frame& f, double cy, int first, int n,
                                                         bool stars, ray_block& b, sample_cell* cells,
                                                         const cell_rows& bases) {
    cast_block<4, true>(f, cy, first, n, stars, b, cells, bases);
}
__attribute__((target("avx2,fma"))) void cosines_avx2(const double (&c)[4], double units, double per,
                                                      int (&out)[4]) {
    cosine_indices<true>(c, units, per, out);
}
__attribute__((target("avx512f,avx512vl,avx512dq,avx2,fma"))) void cast_block_avx512(
    const ray_frame& f, double cy, int first, int n, bool stars, ray_block& b, sample_cell* cells,
    const cell_rows& bases) {
    cast_block<8, true>(f, cy, first, n, stars, b, cells, bases);
}
#endif

void cast_block_plain(const ray_frame& f, double cy, int first, int n, bool stars, ray_block& b,
                      sample_cell* cells, const cell_rows& bases) {
    cast_block<4, false>(f, cy, first, n, stars, b, cells, bases);
}
void cosines_plain(const double (&c)[4], double units, double per, int (&out)[4]) {
    cosine_indices<false>(c, units, per, out);
}

ray_lanes best_lanes() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma"))
        return ray_lanes::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return ray_lanes::avx2;
#endif
    return ray_lanes::plain;
}

ray_unit unit_for(ray_lanes kind) {
#if defined(__x86_64__)
    if (kind == ray_lanes::avx512) return {cast_block_avx512, cosines_avx2};
    if (kind == ray_lanes::avx2) return {cast_block_avx2, cosines_avx2};
#endif
    (void)kind;
    return {cast_block_plain, cosines_plain};
}

const ray_lanes available_lanes = best_lanes();
ray_lanes chosen_lanes = available_lanes;
ray_unit unit = unit_for(available_lanes);

}  // namespace

ray_lanes set_ray_lanes(ray_lanes lanes) {
    const ray_lanes was = chosen_lanes;
    chosen_lanes = std::min(lanes, available_lanes);
    unit = unit_for(chosen_lanes);
    return was;
}

void arc_cosine_indices(const double (&c)[4], double units, double per, int (&out)[4]) {
    unit.cosines(c, units, per, out);
}

// Casts the rays of row j in blocks; with cells, writes them there as grid cells, and hands every finished
// block to emit(first, n, block), which writes what the block has not written yet.
template <class Emit>
void globe_camera::sample_row_with(int j, int count, bool stars, sample_cell* cells, cell_rows bases,
                                   Emit emit) const {
    const double cy = oy_ + j * dy_;
    const ray_frame frame{eye_.x, eye_.y, eye_.z, right_.x, right_.y,   right_.z, up_.x,
                          up_.y,  up_.z,  scale_, c_,       star_term_, ox_,      dx_};
    // The last lanes of a row's last block cast rays beyond the view; they are computed and never emitted.
    ray_block b;
    for (int first = 0; first < count; first += block_rays) {
        const int n = std::min(block_rays, count - first);
        unit.cast(frame, cy, first, n, stars, b, cells ? cells + first : nullptr, bases);
        for (int k = 0; k < n; ++k) {
            if (!b.unsure[k]) continue;
            exact_indices(b.u[k], b.q[k], b.px[k], b.pz[k], b.pole[k] != 0, b.kind[k] == ray_kind::surface,
                          b.row[k], b.x[k]);
            // The block wrote its quick indices; the exact ones go there after them.
            if (k < b.written) b.written = k;
        }
        emit(first, n, b);
    }
}

void globe_camera::sample_row(int j, int count, bool stars, ray_sample* out) const {
    sample_row_with(j, count, stars, nullptr, {}, [out](int first, int n, const ray_block& b) {
        constexpr ray_hit hits[] = {ray_hit::surface, ray_hit::sky, ray_hit::miss, ray_hit::sky};
        for (int k = 0; k < n; ++k)
            out[first + k] = {hits[static_cast<int>(b.kind[k])], b.row[k], b.x[k]};
    });
}

void globe_camera::sample_row(int j, int count, bool stars, cell_rows rows, sample_cell* out) const {
    sample_row_with(j, count, stars, out, rows, [out, rows](int first, int n, const ray_block& b) {
        const std::uint32_t bases[] = {rows.surface, rows.stars, rows.empty, rows.stars};
        for (int k = b.written; k < n; ++k)
            out[first + k] = {bases[static_cast<int>(b.kind[k])] + static_cast<std::uint32_t>(b.row[k]),
                              b.x[k]};
    });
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

bool globe_camera::hidden_by_globe(dvec3 p) const {
    // The projection's frame is the view's turned half a turn about the x axis: the eye, which has no x
    // part, stands at minus eye_ there.
    const dvec3 eye = -eye_;
    const dvec3 d = p - eye;
    const double dd = dot(d, d);
    if (dd == 0) return false;
    // The point of the segment from the eye to p nearest the centre; the globe hides p when that point lies
    // inside it. A point on the surface facing the eye is itself the nearest, and rounding may put it a
    // hair inside: the margin keeps it shown.
    const double s = -dot(eye, d) / dd;
    constexpr double margin = 1e-12;
    if (s <= 0) return false;
    if (s >= 1) return dot(p, p) < 1 - margin;
    return dot(eye, eye) - s * s * dd < 1 - margin;
}

bool globe_camera::project(dvec3 p, int& px, int& py, double& depth, double* vx, double* vy) const {
    // Behind the plane through the centre nothing shows, raised markers included; in front of it the globe
    // itself still hides the band of surface beyond the horizon.
    if (dot(eye_, p) > 0 || hidden_by_globe(p)) return false;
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
