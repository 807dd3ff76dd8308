// Map icons in one frame: placing every icon for the camera and drawing what changed, and one hover tick
// (hit test and hover tracking) over all of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_setup.h"
#include "imaging/map_icons.h"
#include "imaging/sprite.h"

namespace {

// Seven pixels a degree across, six down; icons nearer the poles lie deeper and are drawn smaller.
bench_setup::flat_camera camera(7, 6, 0.1);

struct icon_scene {
    bench_setup::icon_world icons{camera};
    sprite_world& world = icons.world;
    std::vector<std::string> names;

    explicit icon_scene(int count) {
        auto art = std::make_shared<frame_list>();
        auto image = std::make_unique<offscreen_image>();
        image->create_blank({16, 16}, 16, {0xFFFF, 0x8000, 0});
        art->add(std::make_shared<sprite_image>(std::move(image)));
        for (int i = 0; i < count; ++i) {
            const double longitude = -85 + (i * 37 % 170), latitude = -60 + (i * 53 % 120);
            const std::string name = add_map_icon({longitude, latitude}, 1.0);
            auto* entry = new icon_sprite(&world, i % 2 ? icon_kind::volcano : icon_kind::earthquake, 1000);
            entry->set_frames(art);
            add_map_icon_entry(name, entry);
            names.push_back(name);
        }
        world.idle();
    }
    ~icon_scene() {
        for (const auto& name : names)
            remove_map_icon(name);
    }
};

void place_and_draw_icons(benchmark::State& state) {
    icon_scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        camera.turn();
        update_map_icons();
        scene.world.idle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(place_and_draw_icons)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The placement alone, without the compositor's drawing.
void place_icons(benchmark::State& state) {
    icon_scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        camera.turn();
        update_map_icons();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(place_icons)->Arg(5000)->Unit(benchmark::kMillisecond);

void hover_tick(benchmark::State& state) {
    icon_scene scene(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const point cursor{(i * 97) % 1280, (i * 61) % 800};
        ++i;
        benchmark::DoNotOptimize(scene.world.track_hover(cursor));
    }
}
BENCHMARK(hover_tick)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
