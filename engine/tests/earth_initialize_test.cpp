// Bringing the engine up for a view: the camera from the settings (clamped) or fixed for the screen saver,
// the overlay bits, and the layers that are switched on, in their order with their status lines.
#include "engine/earth_initialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cloud_animation.h"
#include "engine/earth_state.h"
#include "engine/grid_labels.h"
#include "engine/tests/engine_lifecycle.h"
#include "engine/tile_address.h"
#include "imaging/tests/test_layers.h"
#include "store/schema.h"

namespace {

class earth_initialize_test : public engine_lifecycle {
  protected:
    void SetUp() override {
        engine_lifecycle::SetUp();
        create_schema(db::get_connection());
        // Each layer tells of its load and why; the clouds and the sea temperature load the globe's
        // animations as their entries do.
        layers_.record([this](const std::string& layer, const char* call, layer_load why) {
            if (layer == "clouds" || layer == "sst") return;
            calls_.push_back(std::string(call == std::string("load") ? "" : "unload ") + layer +
                             note_of(why));
        });
        layers_["weather"].on_load_indexes = [this] {
            calls_.push_back("observation points");
            calls_.push_back("forecast points");
        };
    }
    void TearDown() override {
        clear_grid_labels();
        destroy_earth_state();
        overlay_flags = 0;
        camera_rotation = camera_tilt = 0;
        camera_altitude = default_altitude;
        set_auto_rotation_speed(0);
        destroy_earth_state();
        engine_lifecycle::TearDown();
    }
    static std::string note_of(layer_load why) {
        return why == layer_load::start_up       ? ""
               : why == layer_load::screen_saver ? " screen saver"
                                                 : " switched";
    }
    static void all_layers(bool on) {
        for (bool* s : {&show_storms, &show_quakes, &show_weather, &show_clouds, &show_sst, &show_volcanoes,
                        &show_webcams, &show_icebergs, &show_fires, &show_wildfires, &show_buoys})
            *s = on;
    }

    std::vector<std::string> calls_;
};

TEST_F(earth_initialize_test, every_switched_on_layer_loads_in_order_after_its_status_line) {
    all_layers(true);
    grid_lines = true;
    earth::initialize();
    EXPECT_FALSE(grid_label_names().empty()) << "the grid's labels";
    EXPECT_EQ(calls_, (std::vector<std::string>{"observation points", "forecast points", "storms", "quakes",
                                                "weather", "volcanoes", "webcams", "icebergs", "fires",
                                                "wildfires", "buoys"}));
    const std::vector<std::string> statuses = {
        "Loading Cities...",    "Loading Storms...",    "Loading Earthquakes...",
        "Loading Weather...",   "Loading Clouds...",    "Loading Sea Surface Temperatures...",
        "Loading Volcanoes...", "Loading Webcams...",   "Loading Icebergs...",
        "Loading Fires...",     "Loading Wildfires...", "Loading Ocean Buoys..."};
    EXPECT_EQ(logged_among(statuses), statuses);
    ASSERT_NE(history_animations::instance(), nullptr);
    EXPECT_TRUE(history_animations::instance()->clouds().loaded());
    EXPECT_TRUE(history_animations::instance()->sst().loaded());
}

TEST_F(earth_initialize_test, with_every_switch_off_only_the_indexes_load) {
    all_layers(false);
    grid_lines = false;
    earth::initialize();
    EXPECT_EQ(calls_, (std::vector<std::string>{"observation points", "forecast points"}));
    EXPECT_TRUE(grid_label_names().empty());
    EXPECT_EQ(logged_among({"Loading "}), std::vector<std::string>{"Loading "});
    EXPECT_FALSE(history_animations::instance()->clouds().loaded());
}

// Run again at the end of a database reset, with the switches the reset brought back: what is switched off
// goes (the fires, which the reset itself leaves loaded, among them), the grid's labels go with the grid,
// and the stars follow their setting.
TEST_F(earth_initialize_test, run_again_it_takes_away_what_the_settings_now_switch_off) {
    all_layers(true);
    grid_lines = true;
    show_stars = false;
    earth::initialize();
    ASSERT_FALSE(grid_label_names().empty());
    calls_.clear();
    all_layers(false);
    show_weather = true;
    grid_lines = false;
    show_stars = true;
    layers_["fires"].on_unload = [this] { calls_.push_back("fires gone"); };
    earth::initialize();
    for (data_layer* layer : data_layers().layers())
        EXPECT_EQ(layer->exists(), layer->shown()) << layer->name();
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "fires gone"), 1);
    EXPECT_TRUE(grid_label_names().empty());
    EXPECT_TRUE(earth_state::instance().the_globe().stars_shown());
}

TEST_F(earth_initialize_test, the_screen_saver_starts_at_a_fixed_camera_with_its_own_layers) {
    all_layers(true);
    camera_theta = 2.5;
    camera_phi = 0.4;
    camera_fl = 30;
    screen_saver_quakes = screen_saver_clouds = screen_saver_rotating = true;
    screen_saver_weather = false;
    show_clouds = false;
    presentation_mode = true;
    earth::initialize();
    EXPECT_EQ(calls_,
              (std::vector<std::string>{"observation points", "forecast points", "quakes screen saver"}));
    EXPECT_EQ(camera_rotation, 0);
    EXPECT_EQ(camera_tilt, 0);
    EXPECT_EQ(camera_altitude, 700);
    EXPECT_NEAR(auto_rotation_speed, 0.011175272672131, 1e-12);
    EXPECT_TRUE(show_clouds) << "the screen saver's clouds switch the layer on";
    EXPECT_TRUE(history_animations::instance()->clouds().loaded());
}

TEST_F(earth_initialize_test, the_camera_comes_from_the_settings_within_its_ranges) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct camera_case {
        double theta, phi, fl;
        double rotation, tilt, altitude;
    };
    const camera_case cases[] = {
        {1.0, 0.5, 40, 1.0, 0.5, 40},
        {-1.0, -0.5, 2, 2 * 3.14159265358979 - 1.0, -0.5, 2},
        {-20.0, 9, 1e9,
         std::fmod(std::fmod(-20.0 + 6.28318530717959, 6.28318530717959) + 6.28318530717959,
                   6.28318530717959),
         1.5607963267948966, 1600},
        {nan, nan, nan, 0, 0, 700},
        {0, 0, 0.1, 0, 0, 0.6000000238418579},
    };
    all_layers(false);
    for (const camera_case& c : cases) {
        camera_theta = c.theta;
        camera_phi = c.phi;
        camera_fl = c.fl;
        earth::initialize();
        EXPECT_NEAR(camera_rotation, c.rotation, 1e-6) << c.theta;
        EXPECT_NEAR(camera_tilt, c.tilt, 1e-9) << c.phi;
        EXPECT_NEAR(camera_altitude, c.altitude, 1e-9) << c.fl;
    }
}

TEST_F(earth_initialize_test, overlay_bits_follow_the_settings) {
    all_layers(false);
    city_lights = true;
    show_country_borders = true;
    show_storms = true;  // also the storm-track bit
    show_fires = shadows = show_country_overlays = show_ocean_overlays = false;
    show_state_borders = show_plate_borders = show_icebergs = false;
    overlay_flags = overlay::fires | overlay::plate_borders;
    earth::initialize();
    EXPECT_EQ(overlay_flags, overlay::cities | overlay::country_borders | overlay::storm_tracks);
    EXPECT_TRUE(full_redraw_needed);
}

// The globe asks for its first tiles only once the overlay switches are set: the first whole-globe image
// comes with the night side and the borders burnt in, not only after the sun's first move.
TEST_F(earth_initialize_test, the_first_tiles_are_asked_for_with_the_overlay_switches) {
    all_layers(false);
    shadows = true;
    show_country_borders = true;
    overlay_flags = 0;
    earth::initialize();
    const std::string whole = tile_cache_id(tile_address(tile_kind::base, 0, 0, 0, 2700, 1350));
    int asked = 0;
    for (const tile_address& a : earth_state::instance().the_globe().pending_tiles()) {
        if (tile_cache_id(a) != whole) continue;
        ++asked;
        EXPECT_EQ(a.pending_overlays & (overlay::sun_shading | overlay::country_borders),
                  overlay::sun_shading | overlay::country_borders);
    }
    EXPECT_EQ(asked, 1);
}

}  // namespace

namespace {

// Each overlay bit follows its own setting alone: set with only that setting on, cleared with only that
// setting off, whatever the bits were before.
TEST_F(earth_initialize_test, each_overlay_bit_follows_its_own_setting) {
    const struct {
        int bit;
        bool& setting;
    } cases[] = {
        {overlay::cities, city_lights},
        {overlay::sun_shading, shadows},
        {overlay::country_labels, show_country_overlays},
        {overlay::ocean_labels, show_ocean_overlays},
        {overlay::country_borders, show_country_borders},
        {overlay::state_borders, show_state_borders},
        {overlay::plate_borders, show_plate_borders},
        {overlay::storm_tracks, show_storms},
        {overlay::icebergs, show_icebergs},
        {overlay::fires, show_fires},
    };
    int all = 0;
    for (const auto& c : cases)
        all |= c.bit;
    all_layers(false);
    for (const auto& only : cases) {
        SCOPED_TRACE(only.bit);
        for (const bool on : {true, false}) {
            for (const auto& c : cases)
                c.setting = !on;
            only.setting = on;
            overlay_flags = on ? 0 : all;
            earth::initialize();
            destroy_earth_state();
            EXPECT_EQ(overlay_flags & all, on ? only.bit : all & ~only.bit)
                << (on ? "alone on" : "alone off");
        }
    }
}

}  // namespace

// The start-up names no layer: a layer that registers is loaded after its own status line, in its listed
// place, by the start-up and (by its own switch) by the screen saver.
TEST_F(earth_initialize_test, a_registered_layer_loads_after_its_status_line_in_its_place) {
    bool aurora = true, aurora_in_screen_saver = true, hidden = false;
    registered_test_layers only({
        {"hidden", &hidden, "Loading Hidden...", 0, std::nullopt, nullptr, nullptr},
        {"aurora", &aurora, "Loading Aurora...", 1, std::nullopt, &aurora_in_screen_saver, nullptr},
        {"quakes", &show_quakes, "Loading Earthquakes...", 2, std::nullopt, nullptr, nullptr},
    });
    only.record([this](const std::string& layer, const char* call, layer_load why) {
        calls_.push_back(std::string(call == std::string("load") ? "" : "unload ") + layer + note_of(why));
    });
    only["aurora"].on_load_indexes = [this] { calls_.push_back("aurora indexes"); };
    show_quakes = true;
    earth::initialize();
    EXPECT_EQ(calls_, (std::vector<std::string>{"aurora indexes", "aurora", "quakes"}));
    const std::vector<std::string> statuses = {"Loading Cities...", "Loading Hidden...", "Loading Aurora...",
                                               "Loading Earthquakes..."};
    EXPECT_EQ(logged_among(statuses),
              (std::vector<std::string>{"Loading Cities...", "Loading Aurora...", "Loading Earthquakes..."}));
    calls_.clear();
    presentation_mode = true;
    earth::initialize();
    EXPECT_EQ(calls_, (std::vector<std::string>{"aurora indexes", "aurora screen saver", "unload quakes"}))
        << "a layer without a screen-saver switch stays out of the screen saver: loaded before, it goes";
}
