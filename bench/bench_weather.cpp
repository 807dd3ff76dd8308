// The weather layer on a real database: rebuilding the weather icons of 4,000 cities (nearest observation
// point, icon choice, map-icon entry) and their labels (name, local time and temperature), as after every
// observations import.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/bench_setup.h"
#include "foundation/db/database.h"
#include "imaging/image_cache.h"
#include "imaging/image_receiver.h"
#include "imaging/map_icons.h"
#include "imaging/place_services.h"
#include "layers/weather_layer.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/links.h"
#include "store/time_zones.h"

namespace {

// Three and a half pixels a degree across, four down, every icon at one depth.
bench_setup::flat_camera camera(3.5, 4, 0);

// Members are built in declaration order: the database first, so the schema exists, then the loop,
// then the sprite world over the file-level camera. The destructor body runs before they are
// destroyed.
struct weather_scene {
    bench_setup::temp_database database{"mv_bench_weather"};
    headless_loop loop{true};
    bench_setup::icon_world icons{camera};

    // `cities / observations` is used as a modulus, so `observations` must be nonzero and no more
    // than `cities`. With 4000 and 1000, every fourth city (0, 4, 8, …) gets an observation.
    weather_scene(int cities, int observations) {
        auto& c = db::get_connection();
        // All inserts and cached pictures go in one transaction, committed below.
        c.begin();
        {
            db::statement city(c);
            city.prepare(
                "insert into cities (ccode, name, state, country, latitude, longitude, zoneid) values (?, ?, "
                "'--', 'XX', ?, ?, ?)");
            db::statement range(c);
            range.prepare("insert into city_settings (ccode, disp_range) values (?, ?)");
            db::statement obs(c);
            obs.prepare(
                "insert into observations (ccode, temperature, wind_speed, wind_dir, humidity, pressure, "
                "tend, dew, vis, sky, precip) values (?, ?, 10, 180, 50, 1010, 0, 5, 20, ?, ?)");
            for (int i = 0; i < cities; ++i) {
                const std::string code = "c" + std::to_string(i);
                // Latitude falls in -60..59 and longitude in -170..169. For example, i = 5 gives
                // -35 and 35, with zone 5.
                city.execute(std::make_tuple(code, "City " + std::to_string(i), -60.0 + (i * 29 % 120),
                                             -170.0 + (i * 41 % 340), i % 24));
                // Display ranges cycle from 1 to 1000.
                range.execute(std::make_tuple(code, 1 + i % 1000));
                if (i % (cities / observations) == 0)
                    obs.execute(std::make_tuple(code, -10.0 + i % 40, i % 35, i % 7 ? 0 : 9 + i % 60));
            }
        }
        c.execute("insert into links (id, value) values ('weather_icon_fmt', 'weather/wx%02d.tar')");
        // There are 35 single-frame 16-pixel archives, one per icon number, each tinted by n.
        for (int n = 1; n <= 35; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "weather/wx%02d.tar", n);
            bench_setup::cache_pictures(c, name, 16, 1, n);
        }
        c.commit();
        // Links are reloaded after the commit so that `weather_icon_fmt` is read.
        reset_links();
        load_links();
        load_time_zones(2460000.0);
        set_current_ui_loop(&loop);
        // The fetch hook does nothing, so icons can only come from the cached archives.
        set_image_fetch_hook([](const std::string&, const std::string&, std::shared_ptr<callback>,
                                std::shared_ptr<callback>, double) {});
        places().city_label = city_label;
        // Places pass longitude first, while `nearest_observation_code` takes latitude first,
        // hence the swap.
        places().nearest_observation = [](double longitude, double latitude, double reach) {
            return nearest_observation_code(latitude, longitude, reach);
        };
        show_temp = show_time = metric = true;
        weather::load_observation_points();
    }
    ~weather_scene() {
        weather::unload_weather();
        // Removal restarts from `begin()` each time, since removing an icon changes the map.
        while (!map_icons().empty())
            remove_map_icon(map_icons().begin()->first);
        weather::observation_points().clear();
        set_image_fetch_hook(nullptr);
        image_cache_clear();
        set_current_ui_loop(nullptr);
    }
};

// Every weather icon removed and made again with its label, as after each observations import.
void rebuild_weather_icons_and_labels(benchmark::State& state) {
    weather_scene scene(static_cast<int>(state.range(0)), 1000);
    // Loading happens once, outside the timing. Each iteration times a full remove and recreate.
    weather::load_weather();
    for (auto _ : state) {
        weather::remove_city_icons();
        weather::create_city_icons();
    }
    state.counters["icons"] = static_cast<double>(weather::icon_codes().size());
    // The count of items is iterations times cities, not the number of icons made.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(rebuild_weather_icons_and_labels)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
