// Map icons in one frame: placing every icon for the camera and drawing what changed, and one hover tick
// (hit test and hover tracking) over all of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "imaging/hooks.h"
#include "imaging/map_icons.h"
#include "imaging/sprite.h"

namespace {

const double k = static_cast<float>(3.14159265358979323846 / 180.0);

// A flat camera over a 1280 x 800 view: longitude and latitude map linearly; the view turns by `shift`
// degrees a frame so that every icon moves.
double shift = 0;
bool project(double angle, double axis, double height, int& x, int& y, double& depth) {
    const double longitude = angle / k + shift;
    const double latitude = 90 - std::atan2(axis, height) / k;
    x = static_cast<int>(640 + longitude * 7);
    y = static_cast<int>(400 - latitude * 6);
    depth = 20 + latitude / 10;
    return true;
}

struct icon_scene {
    sprite_world world;
    std::vector<std::string> names;

    explicit icon_scene(int count) {
        world.reset_params(nullptr, {1280, 800}, 16);
        default_sprite_world = &world;
        imaging_hooks::vector_to_screen = project;
        imaging_hooks::zoom_position = [] { return 1; };
        auto art = std::make_shared<frame_list>();
        auto image = std::make_unique<offscreen_image>();
        image->create_blank({16, 16}, 16, {0xFFFF, 0x8000, 0});
        art->add(std::make_shared<sprite_image>(std::move(image)));
        for (int i = 0; i < count; ++i) {
            const double longitude = -85 + (i * 37 % 170), latitude = -60 + (i * 53 % 120);
            const std::string name = add_map_icon({longitude, latitude}, 1.0);
            auto* entry = new icon_sprite(&world, i % 2 ? 2 : 6, 1000);
            entry->set_frames(art);
            add_map_icon_entry(name, entry);
            names.push_back(name);
        }
        world.idle();
    }
    ~icon_scene() {
        for (const auto& name : names)
            remove_map_icon(name);
        default_sprite_world = nullptr;
        imaging_hooks::reset();
    }
};

void place_and_draw_icons(benchmark::State& state) {
    icon_scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        shift = shift > 1 ? 0 : shift + 0.3;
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
        shift = shift > 1 ? 0 : shift + 0.3;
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
