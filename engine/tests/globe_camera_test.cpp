#include "engine/globe_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include "engine/camera_state.h"

namespace {

constexpr double pi = 3.14159265358979323846;

TEST(globe_camera, aspect_origins) {
    struct aspect_case {
        int w, h;
        double ox, oy, reference;
    };
    const aspect_case cases[] = {
        {100, 100, -0.5, -0.5, 100}, {200, 100, -1.0, -0.5, 100}, {100, 200, -0.5, -1.0, 100}};
    for (const auto& c : cases) {
        globe_camera cam;
        cam.set(c.w, c.h, 0, 700, 1);
        EXPECT_DOUBLE_EQ(cam.origin_x(), c.ox) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(cam.origin_y(), c.oy) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(cam.reference(), c.reference);
        EXPECT_DOUBLE_EQ(cam.delta_x(), cam.delta_y());
    }
}

TEST(globe_camera, centre_ray_sees_minus_tilt_at_longitude_zero) {
    for (double tilt : {0.0, 0.4, -0.9, 1.2}) {
        globe_camera cam;
        cam.set(64, 64, tilt, 100, 1);
        ray_sample s = cam.cast(0, 0, false);
        ASSERT_EQ(s.hit, ray_hit::surface);
        double latitude = pi / 2 - s.row * pi / fine_rows;
        EXPECT_NEAR(latitude, -tilt, 1e-5) << tilt;
        EXPECT_NEAR(s.x, fine_turn / 2, 2) << tilt;
    }
}

TEST(globe_camera, pole_gets_longitude_zero) {
    globe_camera cam;
    cam.set(64, 64, -pi / 2, 100, 1);  // looking straight at the north pole
    ray_sample s = cam.cast(0, 0, false);
    ASSERT_EQ(s.hit, ray_hit::surface);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.x, 0);
}

TEST(globe_camera, misses_and_the_sky) {
    globe_camera cam;
    cam.set(800, 600, 0, 1600, 1);
    EXPECT_EQ(cam.sample(0, 0, false).hit, ray_hit::miss);
    ray_sample corner = cam.sample(0, 0, true);
    EXPECT_EQ(corner.hit, ray_hit::sky);
    EXPECT_EQ(corner.row, 0);
    EXPECT_EQ(corner.x, 0);
    globe_camera near;
    near.set(800, 600, 0, 700, 1);
    ray_sample sky = near.sample(0, 300, true);
    EXPECT_EQ(sky.hit, ray_hit::sky);
    EXPECT_GT(sky.row, 0);
    EXPECT_LT(sky.row, star_rows);
}

// A position read from a sample projects back onto that sample's pixel.
TEST(globe_camera, sample_projects_back_onto_its_pixel) {
    struct view_case {
        double tilt, altitude, turns;
    };
    const view_case cases[] = {{0, 700, 0}, {0.5, 200, 0.3}, {-1.1, 30, 0.75}, {0.2, 1.5, 0.9}};
    for (const auto& c : cases) {
        globe_camera cam;
        cam.set(160, 120, c.tilt, c.altitude, 1);
        int checked = 0;
        for (int py = 3; py < 120; py += 9) {
            for (int px = 5; px < 160; px += 11) {
                ray_sample s = cam.sample(px, py, false);
                if (s.hit != ray_hit::surface) continue;
                double latitude = 90 - s.row * 180.0 / fine_rows;
                double longitude = std::fmod((c.turns + 1) * 360 + s.x * 360.0 / fine_turn, 360) - 180;
                int qx, qy;
                double depth;
                ASSERT_TRUE(cam.latlon_to_screen(c.turns * 2 * pi, longitude, latitude, 1, qx, qy, depth));
                EXPECT_NEAR(qx, px, 1) << c.tilt << " " << c.altitude << " " << px << "," << py;
                EXPECT_NEAR(qy, py, 1) << c.tilt << " " << c.altitude << " " << px << "," << py;
                ++checked;
            }
        }
        EXPECT_GT(checked, 10);
    }
}

// The row-at-a-time pass gives exactly the samples of single rays, poles and sky corners included, with
// its rays cast on every vector unit: AVX-512, AVX2 and the plain one.
TEST(globe_camera, row_samples_equal_single_rays) {
    for (ray_lanes lanes : {ray_lanes::avx512, ray_lanes::avx2, ray_lanes::plain}) {
        const ray_lanes was = set_ray_lanes(lanes);
        for (double tilt : {0.0, 0.3, -1.5, pi / 2}) {
            for (double altitude : {0.6, 5.0, 700.0, 1600.0}) {
                for (bool stars : {false, true}) {
                    globe_camera cam;
                    cam.set(130, 97, tilt, altitude, 1);
                    std::vector<ray_sample> row(130);
                    for (int j = 0; j < 97; ++j) {
                        cam.sample_row(j, 130, stars, row.data());
                        for (int i = 0; i < 130; ++i) {
                            ray_sample s = cam.sample(i, j, stars);
                            const ray_sample& ray = row[static_cast<std::size_t>(i)];
                            ASSERT_EQ(s.hit, ray.hit) << tilt << " " << altitude << " " << i << "," << j;
                            ASSERT_EQ(s.row, ray.row) << tilt << " " << altitude << " " << i << "," << j;
                            ASSERT_EQ(s.x, ray.x) << tilt << " " << altitude << " " << i << "," << j;
                        }
                    }
                }
            }
        }
        set_ray_lanes(was);
    }
}

// Where an arc cosine's row or longitude index steps, the quick arc cosine sits closest to the wrong side:
// the indices of the cosines on both sides of many such steps, found by bisection on the exact index, must
// be the exact ones, on every vector unit.
TEST(globe_camera, arc_cosine_indices_are_exact_at_every_step) {
    const double pi_single = static_cast<double>(pi_f);
    struct scale_case {
        double units, per;
    };
    const scale_case scales[] = {{fine_rows, pi_single}, {fine_turn, 2 * pi_single}, {star_rows, pi_single}};
    for (ray_lanes lanes : {ray_lanes::avx512, ray_lanes::avx2, ray_lanes::plain}) {
        const ray_lanes was = set_ray_lanes(lanes);
        for (const auto& sc : scales) {
            auto exact = [&](double c) { return static_cast<int>(std::acos(c) * sc.units / sc.per); };
            int mismatches = 0, steps = 0;
            // Steps spread over the whole range, the poles and the seam at a half included.
            for (int n = 0; n <= 2000; ++n) {
                double lo = std::cos(n * 3.14159265358979 / 2000), hi = lo;
                lo = std::max(-1.0, lo - 1e-3);
                hi = std::min(1.0, hi + 1e-3);
                if (exact(lo) == exact(hi)) continue;
                // exact() falls as c rises: keep exact(lo) > exact(hi) while closing in on one step.
                while (std::nextafter(lo, 2.0) < hi) {
                    const double mid = lo + (hi - lo) / 2;
                    if (mid <= lo || mid >= hi) break;
                    (exact(mid) == exact(lo) ? lo : hi) = mid;
                }
                ++steps;
                const double c[4] = {std::nextafter(lo, -2.0), lo, hi, std::nextafter(hi, 2.0)};
                int got[4];
                arc_cosine_indices(c, sc.units, sc.per, got);
                for (int l = 0; l < 4; ++l) {
                    if (got[l] != exact(c[l])) ++mismatches;
                    EXPECT_EQ(got[l], exact(c[l])) << std::setprecision(17) << c[l] << " units " << sc.units;
                }
            }
            EXPECT_GT(steps, 1500) << sc.units;
            EXPECT_EQ(mismatches, 0);
        }
        set_ray_lanes(was);
    }
}

// Rays of a view aimed at an index step: the view's tilt is closed in on, from both sides, to the pair of
// neighbouring doubles where the exact row or fine longitude of one ray steps, so that ray lies as close to
// the step as a tilt can put it. Only rays whose cosine is near a half are aimed: there the quick arc
// cosine's series is cut where it is least exact, and its error, however small, carries some of them across
// the step. The row-at-a-time pass must still give every ray of those rows exactly the single ray's indices,
// on every vector unit.
TEST(globe_camera, rays_aimed_at_an_index_step_get_the_exact_indices) {
    constexpr int view = 64;
    constexpr cell_rows bases{0, fine_rows, fine_rows + star_rows};
    const double pi_single = static_cast<double>(pi_f);
    struct aim_case {
        const char* what;
        ray_hit hit;  // what the aimed ray sees
        double altitude;
        bool longitude;  // its fine longitude steps, else its row
        double units, per;
    };
    const aim_case aims[] = {{"surface row", ray_hit::surface, 700, false, fine_rows, pi_single},
                             {"surface longitude", ray_hit::surface, 700, true, fine_turn, 2 * pi_single},
                             {"star row", ray_hit::sky, 1600, false, star_rows, pi_single},
                             {"star longitude", ray_hit::sky, 1600, true, fine_turn, 2 * pi_single}};
    struct step {
        double below, above;  // neighbouring tilts on either side of the step
        int i, j;             // the aimed ray
    };
    for (const aim_case& a : aims) {
        SCOPED_TRACE(a.what);
        const bool stars = a.hit == ray_hit::sky;
        // The aimed index of ray (i, j) at a tilt, or -1 where the ray sees something else.
        auto index_at = [&](double tilt, int i, int j) {
            globe_camera cam;
            cam.set(view, view, tilt, a.altitude, 1);
            const ray_sample s = cam.sample(i, j, stars);
            if (s.hit != a.hit) return -1;
            return a.longitude ? s.x : s.row;
        };
        std::vector<step> steps;
        for (double tilt = -0.8; tilt <= 0.8; tilt += 0.05) {
            for (int j = 1; j < view; j += 6) {
                for (int i = 2; i < view; i += 6) {
                    const int start = index_at(tilt, i, j);
                    if (start < 0) continue;
                    const double cosine = std::cos(start * a.per / a.units);
                    if (std::abs(std::abs(cosine) - 0.5) > 0.08) continue;
                    double below = tilt, above = tilt + 1e-8;
                    while (above - below < 1e-3 && index_at(above, i, j) == start)
                        above = below + 2 * (above - below);
                    if (index_at(above, i, j) == start) continue;
                    while (std::nextafter(below, 2.0) < above) {
                        const double mid = below + (above - below) / 2;
                        if (mid <= below || mid >= above) break;
                        (index_at(mid, i, j) == start ? below : above) = mid;
                    }
                    if (index_at(above, i, j) >= 0) steps.push_back({below, above, i, j});
                }
            }
        }
        EXPECT_GT(steps.size(), 100u);
        for (ray_lanes lanes : {ray_lanes::avx512, ray_lanes::avx2, ray_lanes::plain}) {
            const ray_lanes was = set_ray_lanes(lanes);
            int mismatches = 0;
            std::ostringstream first;
            for (const step& st : steps) {
                for (double tilt : {st.below, st.above}) {
                    globe_camera cam;
                    cam.set(view, view, tilt, a.altitude, 1);
                    std::vector<ray_sample> samples(view);
                    std::vector<sample_cell> cells(view);
                    cam.sample_row(st.j, view, stars, samples.data());
                    cam.sample_row(st.j, view, stars, bases, cells.data());
                    for (int i = 0; i < view; ++i) {
                        const ray_sample& ray = samples[static_cast<std::size_t>(i)];
                        const sample_cell& cell = cells[static_cast<std::size_t>(i)];
                        const ray_sample s = cam.sample(i, st.j, stars);
                        const std::uint32_t base = s.hit == ray_hit::surface ? bases.surface
                                                   : s.hit == ray_hit::sky   ? bases.stars
                                                                             : bases.empty;
                        const bool same = ray.hit == s.hit && ray.row == s.row && ray.x == s.x &&
                                          cell.row == base + static_cast<std::uint32_t>(s.row) &&
                                          cell.x == s.x;
                        if (!same && mismatches++ == 0)
                            first << std::setprecision(17) << "tilt " << tilt << " ray " << i << "," << st.j
                                  << ": row " << ray.row << " (cell " << cell.row - base << ") longitude "
                                  << ray.x << " (cell " << cell.x << "), the single ray's " << s.row << " "
                                  << s.x;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << "lanes " << static_cast<int>(lanes) << ", first " << first.str();
            set_ray_lanes(was);
        }
    }
}

// A whole 1080p frame, stars shown, sampled row by row into grid cells matches single rays cell for cell:
// two million rays put the quick arc cosines next to the exact ones at every kind of place.
TEST(globe_camera, full_frame_cells_equal_single_rays) {
    constexpr int width = 1920, height = 1080;
    constexpr cell_rows bases{0, fine_rows, fine_rows + star_rows};
    struct view_case {
        double tilt, altitude;
    };
    for (const view_case v : {view_case{0.3, 700}, view_case{-1.2, 500}}) {
        globe_camera cam;
        cam.set(width, height, v.tilt, v.altitude, 1);
        std::vector<sample_cell> row(width);
        int surface = 0, sky = 0;
        for (int j = 0; j < height; ++j) {
            cam.sample_row(j, width, true, bases, row.data());
            for (int i = 0; i < width; ++i) {
                const ray_sample s = cam.sample(i, j, true);
                const sample_cell& cell = row[static_cast<std::size_t>(i)];
                const std::uint32_t base = s.hit == ray_hit::surface ? bases.surface : bases.stars;
                surface += s.hit == ray_hit::surface;
                sky += s.hit == ray_hit::sky;
                ASSERT_EQ(cell.row, base + static_cast<std::uint32_t>(s.row))
                    << v.tilt << " " << i << "," << j;
                ASSERT_EQ(cell.x, s.x) << v.tilt << " " << i << "," << j;
            }
        }
        EXPECT_GT(surface, 100000) << v.tilt;
        EXPECT_GT(sky, 30000) << v.tilt;
    }
}

TEST(globe_camera, far_side_is_hidden_and_view_square) {
    globe_camera cam;
    cam.set(100, 100, 0, 700, 1);
    int px, py;
    double depth;
    EXPECT_TRUE(cam.latlon_to_screen(0, 0, 0, 1, px, py, depth));
    EXPECT_NEAR(px, 50, 1);
    EXPECT_NEAR(py, 50, 1);
    EXPECT_FALSE(cam.latlon_to_screen(0, 180, 0, 1, px, py, depth));
    EXPECT_TRUE(cam.latlon_in_view(0, 0, 0, 1));
    EXPECT_FALSE(cam.latlon_in_view(0, 180, 0, 1));
    dvec3 v;
    ASSERT_TRUE(cam.screen_to_sphere(50, 50, v));
    EXPECT_NEAR(v.z, -1, 1e-9);
    EXPECT_FALSE(cam.screen_to_sphere(0, 0, v));
}

// The position (longitude, latitude in degrees) at the angle (radians) from the point straight below the
// eye, towards the bearing (radians, clockwise from north). That point is the view's centre: longitude the
// rotation, latitude minus the tilt.
std::pair<double, double> away_from_centre(double rotation, double tilt, double angle, double bearing) {
    const double lat0 = -tilt, lon0 = rotation;
    const double lat =
        std::asin(std::sin(lat0) * std::cos(angle) + std::cos(lat0) * std::sin(angle) * std::cos(bearing));
    const double lon = lon0 + std::atan2(std::sin(bearing) * std::sin(angle) * std::cos(lat0),
                                         std::cos(angle) - std::sin(lat0) * std::sin(lat));
    return {std::remainder(lon * 180 / pi, 360.0), lat * 180 / pi};
}

// The eye is 20 radii from the centre: a point on the surface shows up to acos(1/20), about 87.1 degrees,
// from the view's centre, not up to 90; a point above the surface shows past that horizon by acos(1 /
// radius), as far as the line from the eye to it grazes the globe, but never behind the plane through the
// centre.
TEST(globe_camera, a_point_shows_up_to_the_horizon_the_eye_sees_at_its_height) {
    struct view_case {
        double tilt, altitude, turns;
    };
    const view_case views[] = {{0, 700, 0}, {0.5, 200, 0.3}, {-1.1, 30, 0.75}, {1.3, 1600, 0.1}};
    const double radii[] = {1.0, 1.01, 1.03, 1.08};
    // Just inside and just beyond the horizon: shown and hidden.
    const std::pair<double, bool> sides[] = {{-0.05, true}, {0.05, false}};
    for (const auto& v : views)
        for (const double radius : radii)
            for (const auto& [past_horizon, shown] : sides)
                for (double bearing = 0.3; bearing < 2 * pi; bearing += pi / 3) {
                    globe_camera cam;
                    cam.set(400, 300, v.tilt, v.altitude, 1);
                    const double horizon =
                        std::min(std::acos(1 / length(cam.eye())) + std::acos(1 / radius), pi / 2);
                    const double rotation = v.turns * 2 * pi;
                    const auto [longitude, latitude] =
                        away_from_centre(rotation, v.tilt, horizon + past_horizon * pi / 180, bearing);
                    int px = 0, py = 0;
                    double depth = 0;
                    EXPECT_EQ(cam.latlon_to_screen(rotation, longitude, latitude, radius, px, py, depth),
                              shown)
                        << "tilt " << v.tilt << ", altitude " << v.altitude << ", radius " << radius << ", "
                        << (horizon * 180 / pi + past_horizon) << " degrees from the centre at " << longitude
                        << ", " << latitude;
                    if (!shown) {
                        EXPECT_FALSE(cam.latlon_in_view(rotation, longitude, latitude, radius))
                            << "a hidden point is never in view";
                    }
                }
}

// Between the horizon and the plane through the centre a surface point is behind the globe: hidden, while
// the same place lifted above the surface shows beside the limb, outside the disc of the globe; past that
// plane the lifted place is hidden too, so that no marker of the far side floats beside the globe.
TEST(globe_camera, the_band_behind_the_horizon_is_hidden_on_the_surface_and_shown_above_it) {
    globe_camera cam;
    cam.set(400, 400, 0, 700, 1);
    int px = 0, py = 0;
    double depth = 0;
    for (const double longitude : {-89.5, -88.0, 88.0, 89.9}) {
        EXPECT_FALSE(cam.latlon_to_screen(0, longitude, 0, 1, px, py, depth)) << longitude;
        ASSERT_TRUE(cam.latlon_to_screen(0, longitude, 0, 1.08, px, py, depth)) << longitude;
        // The view's middle row at that side: the globe's edge is where its samples stop being surface.
        int edge = 200;
        const int step = px < 200 ? -1 : 1;
        while (cam.sample(edge + step, 200, false).hit == ray_hit::surface)
            edge += step;
        EXPECT_GT((px - edge) * step, 0) << longitude << ": drawn at " << px << ", the edge at " << edge;
        EXPECT_FALSE(cam.latlon_to_screen(0, longitude + (longitude < 0 ? -3 : 3), 0, 1.08, px, py, depth))
            << longitude << " and 3 degrees more, lifted";
    }
    // The surface just inside the horizon still shows, at the edge of the disc.
    ASSERT_TRUE(cam.latlon_to_screen(0, 87.0, 0, 1, px, py, depth));
    EXPECT_EQ(cam.sample(px - 1, 200, false).hit, ray_hit::surface);
}

}  // namespace

namespace {

// Close to the globe only part of the near side fills the view: a place is in view exactly when it projects
// inside the central square of the view, the height of a wide view (go-to-city flies to places above and
// below it as well as beside it).
TEST(globe_camera, latlon_in_view_follows_both_extents_of_the_view) {
    for (const double altitude : {60.0, 200.0}) {
        for (const double tilt : {0.0, 0.4}) {
            globe_camera cam;
            cam.set(160, 100, tilt, altitude, 1);
            int inside = 0, above_or_below = 0, beside = 0;
            for (double latitude = -89; latitude <= 89; latitude += 0.5)
                for (double longitude = -179; longitude <= 179; longitude += 0.5) {
                    int px, py;
                    double depth;
                    if (!cam.latlon_to_screen(0.3, longitude, latitude, 1, px, py, depth)) continue;
                    // Places within a pixel of an edge may round either way.
                    if (std::abs(px - 30) <= 1 || std::abs(px - 130) <= 1 || std::abs(py) <= 1 ||
                        std::abs(py - 100) <= 1)
                        continue;
                    const bool x_in = px > 30 && px<130, y_in = py> 0 && py < 100;
                    inside += x_in && y_in;
                    above_or_below += x_in && !y_in;
                    beside += y_in && !x_in;
                    EXPECT_EQ(cam.latlon_in_view(0.3, longitude, latitude, 1), x_in && y_in)
                        << altitude << " " << tilt << " " << longitude << "," << latitude << " -> " << px
                        << "," << py;
                }
            EXPECT_GT(inside, 0);
            EXPECT_GT(above_or_below, 0);
            EXPECT_GT(beside, 0);
        }
    }
}

}  // namespace
