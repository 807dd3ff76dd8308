#include "engine/globe_camera.h"

#include <algorithm>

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

void globe_camera::sample_row(int j, int count, bool stars, ray_sample* out) const {
    constexpr int block = 64;
    const double cy = oy_ + j * dy_;
    double u[block], q[block], px[block], pz[block];
    bool pole[block];
    for (int first = 0; first < count; first += block) {
        const int n = std::min(block, count - first);
        // First the arithmetic of every ray of the block, then the arc cosines.
        for (int k = 0; k < n; ++k) {
            dvec3 d = ray_direction(ox_ + (first + k) * dx_, cy);
            double tau = dot(-eye_, d);
            double delta = tau * tau - c_;
            ray_sample& o = out[first + k];
            o = ray_sample{};
            double s;
            if (delta >= 0) {
                s = tau - std::sqrt(delta);
                o.hit = ray_hit::surface;
            } else if (stars && delta + star_term_ >= 0) {
                s = tau + std::sqrt(delta + star_term_);
                o.hit = ray_hit::sky;
            } else {
                // A miss, or the corners beyond the sky sphere: star row 0 at longitude 0.
                o.hit = stars ? ray_hit::sky : ray_hit::miss;
                u[k] = 2;  // nothing to compute
                continue;
            }
            dvec3 p = eye_ + d * s;
            double r = length(p);
            u[k] = std::clamp(-p.y / r, -1.0, 1.0);
            double sin_phi = std::sqrt(1 - u[k] * u[k]);
            pole[k] = sin_phi <= epsilon;
            q[k] = pole[k] ? 0 : p.z / (r * sin_phi);
            px[k] = p.x;
            pz[k] = p.z;
        }
        for (int k = 0; k < n; ++k) {
            if (u[k] > 1) continue;
            ray_sample& o = out[first + k];
            double phi = std::acos(u[k]);
            double lambda = 0;
            if (!pole[k]) {
                if (q[k] < -1 || q[k] > 1)
                    lambda = pz[k] > 0 ? 0 : pi_single;
                else
                    lambda = std::acos(q[k]);
                if (px[k] < epsilon) lambda = 2 * pi_single - lambda;
            }
            o.x = fine_longitude(lambda);
            if (o.hit == ray_hit::surface)
                o.row = std::clamp(static_cast<int>(phi * fine_rows / pi_single), 0, fine_rows - 1);
            else
                o.row = std::clamp(static_cast<int>(phi * star_rows / pi_single), 0, star_rows - 1);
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
