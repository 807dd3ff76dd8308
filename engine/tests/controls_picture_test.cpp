// A headless picture of the view: a 1024 x 768 globe with the controls composed over it, saved as PNG in
// the build folder, and pixels sampled where each control must show.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tests/checkered_globe.h"
#include "imaging/map_icons.h"
#include "imaging/settings_panel.h"
#include "imaging/tests/controls_fixture.h"
#include "imaging/tests/test_layers.h"
#include "imaging/tool_bar.h"
#include "imaging/tooltip_sprite.h"

namespace {

// Everything composed over the globe. Each part is made by its own step of compose_controls, so that more
// parts (grid labels, way points) join the same picture.
struct controls_scene {
    std::unique_ptr<tool_bar> bar;
    std::unique_ptr<tooltip_sprite> tip;
    std::vector<std::string> icons;
    sprite* hovered = nullptr;
};

std::unique_ptr<offscreen_image> solid(point size, const rgb_color& c) {
    auto image = std::make_unique<offscreen_image>();
    image->create_blank(size, 16, c);
    return image;
}

class controls_picture : public controls_test::fixture {
  protected:
    controls_picture() { view_ = {1024, 768}; }
    void SetUp() override {
        fixture::SetUp();
        globe_.emplace(view_services_);  // at zoom position 1, every icon shows
    }
    void TearDown() override {
        delete settings_panel_instance;
        while (!map_icons().empty())
            remove_map_icon(map_icons().begin()->first);
        globe_.reset();
        fixture::TearDown();
    }

    void compose_controls(controls_scene& scene) {
        add_tool_bar(scene);
        add_settings_panel(scene);
        add_map_icons(scene);
        update_map_icons();
        add_tooltip(scene);
    }
    void add_tool_bar(controls_scene& scene) {
        tool_window_pos = {5, 5};
        scene.bar = std::make_unique<tool_bar>(&world_);
    }
    void add_settings_panel(controls_scene&) {
        options_window_pos = {820, 40};
        new settings_panel(view_services_);
    }
    void add_map_icons(controls_scene& scene) {
        const struct {
            double longitude, latitude;
            const char* label;
        } places[] = {{0, 0, "Null Island"}, {25, 30, "Cairo"}, {-30, -12, "Ascension"}};
        for (const auto& p : places) {
            const std::string name = add_map_icon({p.longitude, p.latitude}, 1.0);
            auto* entry = new icon_sprite(&world_, icon_kind::volcano, 1000);
            entry->set_image(solid({12, 12}, {0xFFFF, 0x8000, 0}));
            entry->set_key_color({0, 0xFFFF, 0});
            add_map_icon_entry(name, entry);
            set_map_icon_text(name, p.label, {0, 6});
            scene.icons.push_back(name);
        }
    }
    void add_tooltip(controls_scene& scene) {
        scene.tip = std::make_unique<tooltip_sprite>(&world_);
        scene.hovered = scene.bar->button(1, 1);
        scene.tip->hover_changed(scene.hovered, scene.hovered->position() + point(10, 12));
        advance(0.6);
    }

    std::optional<checkered_globe> globe_;
    // The program's data layers, whose buttons and rows the controls show.
    registered_test_layers layers_;
};

bool is_yellow(std::uint16_t w) {
    return ((w >> 10) & 31) >= 16 && ((w >> 5) & 31) >= 16 && (w & 31) <= 8;
}

}  // namespace

TEST_F(controls_picture, the_globe_with_its_controls) {
    globe_->draw(world_, 0, 0, 700);
    controls_scene scene;
    compose_controls(scene);
    world_.idle();
    const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/controls_picture.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(world_.sprite_layer()->export_file(path));
    EXPECT_TRUE(std::filesystem::exists(path));

    // The globe: the view's centre shows the earth, a corner of the view shows none of it.
    const std::uint16_t centre = pixel_at({512, 300});
    EXPECT_TRUE(checkered_globe::on_globe(centre)) << std::hex << centre;
    const std::uint16_t corner = pixel_at({1020, 764});
    EXPECT_FALSE(checkered_globe::on_globe(corner)) << std::hex << corner;

    // The tool bar: the rotate button is on (frame 2), the shadow button shows its setting.
    EXPECT_EQ(pixel_at({5 + 13 + 69 + 11, 5 + 11}), controls_test::word_of(controls_test::frame_colour(2)));
    EXPECT_EQ(pixel_at({5 + 13 + 11, 5 + 23 + 11}),
              controls_test::word_of(controls_test::frame_colour(shadows ? 2 : 0)));

    // The settings panel: its title bar and its white body.
    ASSERT_NE(settings_panel_instance, nullptr);
    EXPECT_EQ(pixel_at({821, 40 + 13}), controls_test::word_of(controls_test::frame_colour(0)));
    EXPECT_EQ(pixel_at({830, 40 + 14 + panel::first_row_gap + 21 * 13 + 8}),
              controls_test::word_of(controls_test::frame_colour(show_notes ? 2 : 0)))
        << "the last row's check box";
    EXPECT_EQ(pixel_at({820 + 2, 40 + 14 + 2}), 0x7FFF) << "white body";

    // The map icons: each entry on its place, its yellow label below it.
    for (const std::string& name : scene.icons) {
        map_icon* icon = find_map_icon(name);
        ASSERT_TRUE(icon->shown) << name;
        EXPECT_EQ(pixel_at(icon->screen), 0x7E00) << name;
        int yellow = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = -30; x < 30; ++x)
                yellow += is_yellow(pixel_at(icon->screen + point(x, 6 + y)));
        EXPECT_GT(yellow, 10) << name;
    }
    EXPECT_LT(find_map_icon(scene.icons[0])->screen.x, find_map_icon(scene.icons[1])->screen.x)
        << "east lies to the right";

    // The tooltip over the hovered button, on yellow in a black frame.
    ASSERT_TRUE(scene.tip->shown());
    EXPECT_EQ(pixel_at(scene.tip->position() + point(1, 1)), 0x7FE0);
    EXPECT_EQ(pixel_at(scene.tip->position()), 0);
    EXPECT_LT(scene.tip->position().y + scene.tip->size().y, scene.hovered->position().y + 12);
}
