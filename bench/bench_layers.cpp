// The data layers on a real database: rebuilding the earthquake layer from a feed of 10,000 quakes, and one
// frame's placement of the icons with every point layer on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/support/bench_setup.h"
#include "foundation/db/database.h"
#include "foundation/julian.h"
#include "imaging/image_cache.h"
#include "imaging/image_receiver.h"
#include "imaging/map_icons.h"
#include "imaging/sprite.h"
#include "layers/fire_iceberg_layers.h"
#include "layers/quake_layer.h"
#include "layers/services.h"
#include "layers/volcano_layer.h"
#include "layers/webcam_layer.h"
#include "layers/wildfire_layer.h"
#include "platform/os/hooks.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/links.h"

namespace {

// Three and a half pixels a degree across, four down, every icon at one depth.
bench_setup::flat_camera camera(3.5, 4, 0);

// A database in a temporary folder with the given numbers of rows in every point layer's table.
struct layer_scene {
    // Lives as long as the scene; the other members are built after it in declaration order.
    bench_setup::temp_database database{"mv_bench_layers"};
    headless_loop loop{true};
    bench_setup::icon_world icons{camera};
    sprite_world& world = icons.world;

    // Writes `quakes` rows into usgs_m25 and `others` rows into each of volcanoes, wildfires,
    // icebergs, cities and webcams.
    layer_scene(int quakes, int others) {
        auto& c = db::get_connection();
        const double now = julian_now();
        // Every insert and the picture rows go into one transaction, committed only after the loop
        // over the art.
        c.begin();
        {
            db::statement q(c);
            q.prepare(
                "insert into usgs_m25 (title, time, latitude, longitude, magnitude, depth, link) values (?, "
                "?, ?, "
                "?, ?, '10 km', ?)");
            // For i = 3 this gives time now - 0.0021, latitude -60 + 159 % 120 = -21, longitude
            // -170 + 111 % 340 = -59 and magnitude 1.3. Magnitudes cycle from 1.0 to 8.9, and the
            // tuple follows the placeholders with depth fixed.
            for (int i = 0; i < quakes; ++i)
                q.execute(std::make_tuple("M quake " + std::to_string(i), now - i * 0.0007,
                                          -60.0 + (i * 53 % 120), -170.0 + (i * 37 % 340),
                                          1.0 + (i % 80) / 10.0, "http://127.0.0.1/q/" + std::to_string(i)));
            db::statement v(c);
            v.prepare(
                "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) "
                "values "
                "(?, 'somewhere', 'XX', ?, ?, ?, 'http://127.0.0.1/v')");
            db::statement w(c);
            w.prepare(
                "insert into wildfires (title, link, updated, origin, longitude, latitude, perc, size, "
                "personnel) "
                "values (?, 'http://127.0.0.1/w', ?, ?, ?, ?, 10, ?, 5)");
            db::statement b(c);
            b.prepare(
                "insert into icebergs (id, size, image_link, lat, lon, jtime) values (?, '9x4', '', ?, ?, "
                "?)");
            db::statement city(c);
            city.prepare("insert into cities (ccode, name, latitude, longitude) values (?, ?, ?, ?)");
            db::statement cam(c);
            cam.prepare(
                "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, ?, 'cam', "
                "'http://127.0.0.1/c.jpg', 'http://127.0.0.1/c', 800, 60)");
            for (int i = 0; i < others; ++i) {
                // Latitudes fall in -60 to 59 and longitudes in -170 to 169. For i = 5 that is 145
                // % 120 → -35 and 205 % 340 → 35.
                const double lat = -60.0 + (i * 29 % 120), lon = -170.0 + (i * 41 % 340);
                const std::string id = std::to_string(i);
                v.execute(std::make_tuple("v" + id, lat, lon, now - i * 7.0));
                // Each fire sits half a degree from its volcano, updated a day ago and started
                // three days ago.
                w.execute(std::make_tuple("w" + id, now - 1, now - 3, lon + 0.5, lat + 0.5, i * 50));
                // Icebergs are offset a degree the other way, and the cities below a degree
                // north-east.
                b.execute(std::make_tuple("b" + id, lat - 1, lon - 1, now - 2));
                city.execute(std::make_tuple("c" + id, "City " + id, lat + 1, lon + 1));
                // Webcam i belongs to city i through ccode "c" + i.
                cam.execute(std::make_tuple("w" + id, "c" + id));
            }
        }
        // The pictures are in the file cache, as after the first run: the icons take them from memory.
        const char* art[][2] = {
            {"quake_icons", "quake_icons.tar"},         {"volcano_active", "volcano_active.tar"},
            {"volcano_dormant", "volcano_dormant.tar"}, {"wildfire_icon", "wildfire_icon.tar"},
            {"iceberg_icon", "iceberg_icon.tar"},       {"webcam_icon", "webcam_icon.tar"}};
        for (const auto& a : art) {
            c.execute("insert into links (id, value) values (?, ?)", std::make_tuple(a[0], a[1]));
            // The quake icons get 36 cached pictures; each other art set gets one.
            bench_setup::cache_pictures(c, a[1], 12, std::string(a[0]) == "quake_icons" ? 36 : 1);
        }
        c.commit();
        // The links are reloaded after the commit, so they include the rows just written.
        reset_links();
        load_links();
        set_current_ui_loop(&loop);
        // The fetch hook does nothing and layer refreshes are swallowed, so no image request or
        // refresh job runs during the benchmarks.
        set_image_fetch_hook([](const std::string&, const std::string&, std::shared_ptr<callback>,
                                std::shared_ptr<callback>, double) {});
        layer_services_holder().for_tests().submit_refresh = [](std::shared_ptr<job>, std::shared_ptr<job>) {
        };
        set_cursor_hook(nullptr);
        // All five point layers are switched on, so update_map_icons has icons from every layer to
        // place.
        show_quakes = show_volcanoes = show_wildfires = show_icebergs = show_webcams = true;
    }
    // Unloads each layer and stops the volcano and webcam timers before removing the fetch hook,
    // clearing the image cache and dropping the loop.
    ~layer_scene() {
        quake::unload_quakes();
        volcano::unload_volcanoes();
        volcano::stop_timer();
        wildfire::unload_wildfires();
        iceberg::unload_icebergs();
        webcams::unload_webcams();
        webcams::stop_timer();
        set_image_fetch_hook(nullptr);
        image_cache_clear();
        set_current_ui_loop(nullptr);
    }
};

void rebuild_quake_feed(benchmark::State& state) {
    layer_scene scene(static_cast<int>(state.range(0)), 0);
    // The feed is loaded once before timing; each iteration then times only rebuilding it from the
    // table.
    quake::load_quakes(0, false);
    for (auto _ : state)
        quake::reload_feed("usgs_m25");
    // Items are quakes per rebuild times the iterations, which gives quakes per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(rebuild_quake_feed)->Arg(10000)->Unit(benchmark::kMillisecond);

void place_every_layer(benchmark::State& state) {
    layer_scene scene(2000, static_cast<int>(state.range(0)));
    quake::load_quakes(0, false);
    volcano::load_volcanoes(0);
    wildfire::load_wildfires(0);
    iceberg::load_icebergs();
    webcams::load_webcams(0);
    // A first placement and idle run before timing, so the loads and the first pass are not
    // measured.
    update_map_icons();
    scene.world.idle();
    for (auto _ : state) {
        // The camera moves every iteration, so each timed placement is for a new view.
        camera.turn();
        update_map_icons();
        scene.world.idle();
    }
    // The icon count is the one left by the last timed frame.
    state.counters["icons"] = static_cast<double>(map_icons().size());
}
BENCHMARK(place_every_layer)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
