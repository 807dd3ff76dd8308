// A globe of ocean with checkered land, 30 degrees a square, from one whole-earth base tile, drawn into a
// sprite world's background as the view draws every frame. Every display switch is off and the sun is
// computed, and the icons and markers of the controls over the test view project through the globe's camera.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/camera_state.h"
#include "engine/compositor.h"
#include "engine/globe.h"
#include "engine/tests/display_switches.h"
#include "imaging/sprite.h"
#include "imaging/tests/test_view.h"

class checkered_globe {
  public:
    static constexpr std::uint16_t ocean = 0x0015, land = 0x0240;

    explicit checkered_globe(test_view& view) : view_(view) {
        manual_sun = false;
        texels_.resize(std::size_t(columns) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                texels_[static_cast<std::size_t>(r * columns + c)] =
                    word_to_stored(((c / 225 + r / 225) % 2) ? land : ocean);
        auto pixels = std::make_shared<tile_pixels>();
        pixels->base = reinterpret_cast<std::uint8_t*>(texels_.data());
        pixels->width = columns;
        pixels->height = rows;
        pixels->row_bytes = columns * 2;
        pixels->depth = 16;
        globe_.post_loaded_tile(tile_image(tile_address(tile_kind::base, 0, 0, 0, columns, rows),
                                           tile_image::decoded_image(pixels)));
        globe_.on_arrival_timer();
        view_.on_vector_to_screen = [this](double a, double d, double h, int& x, int& y, double& depth) {
            return globe_.vector_to_screen({a, d, h}, x, y, depth);
        };
        view_.on_latlon_to_screen = [this](double lon, double lat, double r, int& x, int& y, double& depth) {
            return globe_.latlon_to_screen(lon, lat, r, x, y, depth);
        };
    }
    // Nothing projects through a globe that is gone.
    ~checkered_globe() {
        view_.on_vector_to_screen = nullptr;
        view_.on_latlon_to_screen = nullptr;
    }
    checkered_globe(const checkered_globe&) = delete;
    checkered_globe& operator=(const checkered_globe&) = delete;

    // The globe into the world's background, as the view draws every frame.
    void draw(sprite_world& world, double tilt, double rotation, double altitude) {
        const double turns = rotation_in_turns(rotation);
        offscreen_image* background = world.background();
        globe_.render(background->width(), background->height(), tilt, rotation, altitude, 1, turns);
        globe_.draw(pixel_port{reinterpret_cast<std::uint16_t*>(background->pixels()),
                               background->row_bytes(), background->width(), background->height()},
                    turns);
        world.invalidate();
    }
    // True for a pixel of the globe's own colours.
    static bool on_globe(std::uint16_t word) { return word == ocean || word == land; }

  private:
    static constexpr int columns = 2700, rows = 1350;

    test_view& view_;
    display_switches_off switches_;
    std::vector<std::uint16_t> texels_;
    globe globe_;
};
