// A headless picture of the globe with the weather layer on and the forecast window open on one city: the
// globe rendered into the sprite world's background, the weather icons on their cities and the window
// composed over it, saved as PNG beside the build and sampled where each part must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/tests/checkered_globe.h"
#include "layers/tests/weather_fixture.h"

namespace {

using controls_test::frame_colour;
using controls_test::word_of;

class weather_picture : public weather_test::fixture {
  protected:
    weather_picture() { view_ = {800, 600}; }
    void SetUp() override {
        fixture::SetUp();
        globe_.emplace(view_services_);
        zoom_ = 1;
        // The body is drawn in frame colour 0; each weather icon and the flag in a colour of its own.
        for (const auto& [name, colour] : icon_colours)
            weather_test::cache_solid(name, colour, 24, 24);
        weather_test::cache_solid("flags/HT.tar", 4, 20, 12);
    }
    void TearDown() override {
        weather::unload_weather();
        while (!map_icons().empty())
            remove_map_icon(map_icons().begin()->first);
        globe_.reset();
        fixture::TearDown();
    }
    // How many pixels of the rectangle pass the test.
    template <class Test>
    int count_if(const rect& r, Test test) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(pixel_at({x, y}));
        return n;
    }
    int count(const rect& r, std::uint16_t word) {
        return count_if(r, [word](std::uint16_t w) { return w == word; });
    }
    static int colour_of(int icon) {
        for (const auto& [name, colour] : icon_colours)
            if (std::stoi(std::string(name).substr(10, 2)) == icon) return colour;
        return -1;
    }
    static constexpr std::pair<const char*, int> icon_colours[] = {
        {"weather/wx01.tar", 1}, {"weather/wx13.tar", 2}, {"weather/wx19.tar", 3}};

    std::optional<checkered_globe> globe_;
};

TEST_F(weather_picture, the_weather_over_the_globe_with_the_forecast_window_open) {
    add_texts();
    add_city("c1", "Harbour Town", "--", 0, 0, 1000);
    add_city("c2", "Hill Town", "--", 20, 25, 1000);
    add_observation("c1", 24, 12, 200, 1009, 18, 20, 70, 2, 0);
    add_observation("c2", 18, 0, 0, 1020, 5, 30, 40, 2, 9);
    add_forecast_point("c1", 0, 0);
    for (int d = 0; d < 7; ++d)
        add_forecast_day("c1", d + 1, d + 1, 25, 17, 2, d % 2 ? 9 : 0);
    weather::load_observation_points();
    weather::load_forecast_points();
    sun_direction = {1, 0, 0};
    fcst_window_pos = {420, 20};

    globe_->draw(world_, 0, 0, 700);
    weather::load_weather();
    weather::select_city(city_entry("c1", 0, 0));
    weather::instance()->load_forecasts("c1");
    update_map_icons();
    world_.idle();

    const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/weather_layer_window.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(world_.sprite_layer()->export_file(path));
    EXPECT_TRUE(std::filesystem::exists(path));

    // The globe shows where no sprite covers it.
    const std::uint16_t globe_pixel = pixel_at({300, 450});
    EXPECT_TRUE(checkered_globe::on_globe(globe_pixel)) << std::hex << globe_pixel;

    // Each city carries its weather icon: clear by day (icon 1) and rain (icon 19).
    const struct {
        const char* code;
        int icon;
    } cities[] = {{"c1", 1}, {"c2", 19}};
    for (const auto& c : cities) {
        const map_icon* icon = find_map_icon(c.code);
        ASSERT_NE(icon, nullptr) << c.code;
        ASSERT_TRUE(icon->shown) << c.code;
        const rect around(icon->screen.x - 16, icon->screen.y - 20, icon->screen.x + 16, icon->screen.y + 12);
        EXPECT_GT(count(around, word_of(frame_colour(colour_of(c.icon)))), 5) << c.code;
    }

    // The window: title strip at its place, the body's background beside it, the flag, the current
    // conditions icon, seven day icons, and text drawn in black and in white.
    const point origin = fcst_window_pos + point(13, 0);
    EXPECT_EQ(pixel_at(fcst_window_pos + point(6, 60)), word_of(frame_colour(1))) << "title strip, frame 1";
    EXPECT_EQ(pixel_at(origin + point(200, 135)), word_of(frame_colour(0))) << "body background";
    EXPECT_GT(
        count(rect(origin.x + 8, origin.y + 16, origin.x + 24, origin.y + 25), word_of(frame_colour(4))), 20)
        << "flag";
    EXPECT_GT(
        count(rect(origin.x + 280, origin.y + 2, origin.x + 304, origin.y + 26), word_of(frame_colour(1))),
        100)
        << "current conditions icon";
    for (int i = 0; i < 7; ++i) {
        const point at = origin + forecast_layout::days[i] - point(7, 7);
        const int icon = i % 2 ? 19 : 1;
        EXPECT_GT(count(rect(at.x, at.y, at.x + 14, at.y + 14), word_of(frame_colour(colour_of(icon)))), 20)
            << i;
    }
    auto dark = [](std::uint16_t w) { return (w >> 10) < 12 && ((w >> 5) & 31) < 8 && (w & 31) < 8; };
    auto light = [](std::uint16_t w) { return (w >> 10) > 24 && ((w >> 5) & 31) > 16 && (w & 31) > 16; };
    EXPECT_GT(count_if(rect(origin.x + 5, origin.y + 4, origin.x + 250, origin.y + 14), dark), 10)
        << "city name";
    EXPECT_GT(count_if(rect(origin.x + 70, origin.y + 17, origin.x + 130, origin.y + 27), dark), 10)
        << "wind";
    EXPECT_GT(count_if(rect(origin.x + 3, origin.y + 105, origin.x + 47, origin.y + 114), light), 5)
        << "first day's temperatures in white";
    EXPECT_EQ(count_if(rect(origin.x + 100, origin.y + 60, origin.x + 140, origin.y + 68), dark), 0)
        << "nothing drawn between the lines";
    EXPECT_EQ(drawn_at(3, 105), "25/17");
    EXPECT_EQ(drawn_at(70, 17), "Wind 12 km/h SSW");
}

}  // namespace
