// Every point layer on over the real globe in the engine's headless view, with the artwork the sample server
// serves: the window is saved as PNG beside the build, each layer's icon sits where the globe projects its
// row and changes the window there, and hovering an icon gives its text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/globe.h"
#include "engine/tests/view_fixture.h"
#include "engine/view_sprite_controls.h"
#include "foundation/julian.h"
#include "imaging/hooks.h"
#include "imaging/map_icons.h"
#include "imaging/offscreen_image.h"
#include "imaging/tool_bar.h"
#include "layers/fire_iceberg_layers.h"
#include "layers/hooks.h"
#include "layers/quake_layer.h"
#include "layers/volcano_layer.h"
#include "layers/webcam_layer.h"
#include "layers/wildfire_layer.h"
#include "store/http_client.h"

using namespace std::chrono_literals;

namespace {

class layers_over_globe : public globe_view_test {
  protected:
    void SetUp() override {
        globe_view_test::SetUp();
        // A view made while no controls are installed makes its own, as in the application.
        view_.reset();
        set_current_controls(nullptr);
        imaging_hooks::zoom_position = [] { return ::zoom_position; };
        imaging_hooks::latlon_to_screen = globe_latlon_to_screen;
        imaging_hooks::vector_to_screen = [](double angle, double axis, double height, int& px, int& py,
                                             double& depth) {
            return earth_state::instance().the_globe().vector_to_screen(dvec3{angle, axis, height}, px, py,
                                                                        depth);
        };
        // The feeds are not downloaded: the rows below are what the layers show.
        saved_submit_ = layer_hooks::submit_refresh;
        layer_hooks::submit_refresh = [](std::shared_ptr<job>, std::shared_ptr<job>) {};
        view_ = std::make_unique<headless_view>();
        view_->set_clock([this] { return ticks_; });
        view_->set_view_size({1024, 768});
        own_ = &static_cast<view_sprite_controls&>(current_controls());
    }
    void TearDown() override {
        quake::unload_quakes();
        wildfire::unload_wildfires();
        volcano::unload_volcanoes();
        volcano::stop_timer();
        webcams::unload_webcams();
        webcams::stop_timer();
        iceberg::unload_icebergs();
        globe_view_test::TearDown();
        imaging_hooks::reset();
        layer_hooks::submit_refresh = saved_submit_;
    }

    template <class... A>
    static void exec(const std::string& sql, const A&... values) {
        db::get_connection().execute(sql, std::make_tuple(values...));
    }
    // Runs the UI loop until the condition holds; false after about 15 s.
    template <class Condition>
    bool wait_for(Condition condition) {
        for (int i = 0; i < 3000; ++i) {
            if (condition()) return true;
            loop_->advance(50ms);
            std::this_thread::sleep_for(5ms);
        }
        return condition();
    }
    void render_still() {
        view_->render(render_type::full);
        loop_->advance(100ms);
    }
    static const icon_sprite* entry_of(const std::string& name, int kind) {
        const map_icon* icon = find_map_icon(name);
        if (!icon) return nullptr;
        for (const auto& e : icon->entries)
            if (e->kind() == kind) return e.get();
        return nullptr;
    }

    view_sprite_controls* own_ = nullptr;
    std::function<void(std::shared_ptr<job>, std::shared_ptr<job>)> saved_submit_;
};

// How many pixels of the box differ between two windows of one size.
int changed_in(const media::pixel_buffer& a, const media::pixel_buffer& b, point origin, point size) {
    int changed = 0;
    for (int y = std::max(origin.y, 0); y < std::min(origin.y + size.y, a.height()); ++y)
        for (int x = std::max(origin.x, 0); x < std::min(origin.x + size.x, a.width()); ++x)
            changed += a.get_pixel(x, y) != b.get_pixel(x, y);
    return changed;
}

void copy_window(const media::pixel_buffer& from, media::pixel_buffer& to) {
    ASSERT_TRUE(to.create(from.width(), from.height(), from.depth()));
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(to.row(y), from.row(y), static_cast<std::size_t>(from.row_bytes()));
}

TEST_F(layers_over_globe, every_layer_shows_its_icons_where_the_globe_puts_their_rows) {
    own_->hide_tool_bar();
    render_still();
    settle_tiles();
    render_still();
    media::pixel_buffer globe_only;
    copy_window(view_->window(), globe_only);

    // One row per layer on the face of the globe turned to the viewer, well apart.
    const double now = julian_now();
    for (const char* table : {"usgs_m25", "usgs_m1", "volcanoes", "wildfires", "icebergs", "webcams"})
        exec(std::string("delete from ") + table);
    exec(
        "insert into usgs_m25 (title, time, latitude, longitude, magnitude, depth, link) values ('M 6.2 - "
        "Ridge', ?, 20, -30, 6.2, '10 km', 'http://127.0.0.1/quakes/ridge.html')",
        now - 0.1);
    exec(
        "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) values "
        "('Fuego', 'Highlands', '', -15, -20, ?, 'http://127.0.0.1/v.html')",
        now - 3);
    exec(
        "insert into wildfires (title, link, updated, origin, longitude, latitude, perc, size, personnel) "
        "values ('Ridge Fire', 'http://127.0.0.1/w.html', ?, ?, 15, 25, 45, 800, 5)",
        now - 1, now - 3);
    exec("insert into icebergs (id, size, image_link, lat, lon, jtime) values ('B9', '9x4', '', -30, 25, ?)",
         now - 2);
    exec("insert into cities (ccode, name, latitude, longitude) values ('zz1', 'Harbour Town', 2, 35)");
    exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'zz1', 'Quay', "
        "'http://127.0.0.1/c.jpg', 'http://127.0.0.1/c.html', 9000, 60)");
    show_quakes = show_volcanoes = show_wildfires = show_icebergs = show_webcams = true;
    quake::load_quakes(0, false);
    volcano::load_volcanoes(0);
    wildfire::load_wildfires(0);
    iceberg::load_icebergs();
    webcams::load_webcams(0);

    struct layer_icon {
        const char* layer;
        std::string name;
        int kind;
        double latitude, longitude;
    };
    const layer_icon icons[] = {
        {"quake", the_quake_manager->feed_icons("usgs_m25").at(0), icon_kind::earthquake, 20, -30},
        {"volcano", volcano::icon_names().at(0), icon_kind::volcano, -15, -20},
        {"wildfire", the_wildfire_layer->marker_names().at(0), icon_kind::wildfire, 25, 15},
        {"iceberg", iceberg::icon_names().at(0), icon_kind::iceberg, -30, 25},
        {"webcam", "zz1", icon_kind::webcam_city, 2, 35},
    };
    ASSERT_TRUE(wait_for([&] {
        update_map_icons();
        for (const layer_icon& i : icons) {
            const icon_sprite* e = entry_of(i.name, i.kind);
            if (!e || e->size().x == 0 || !find_map_icon(i.name)->shown) return false;
        }
        return true;
    })) << "every layer's artwork arrives from the server and its icon faces the viewer";
    render_still();

    const media::pixel_buffer& shown_now = view_->window();
    const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/layers_over_globe_1024x768.png";
    std::filesystem::remove(path);
    auto image = std::make_unique<offscreen_image>();
    image->create_blank({1024, 768}, 16, {0, 0, 0});
    for (int y = 0; y < 768; ++y)
        std::memcpy(image->pixels() + y * image->row_bytes(), shown_now.row(y), 2 * 1024);
    EXPECT_TRUE(image->export_file(path));
    EXPECT_TRUE(std::filesystem::exists(path));

    for (const layer_icon& i : icons) {
        SCOPED_TRACE(i.layer);
        const map_icon* icon = find_map_icon(i.name);
        const icon_sprite* entry = entry_of(i.name, i.kind);
        int x = 0, y = 0;
        double depth = 0;
        ASSERT_TRUE(globe_latlon_to_screen(i.longitude, i.latitude, icon->radius, x, y, depth));
        EXPECT_LE(std::abs(icon->screen.x - x), 2);
        EXPECT_LE(std::abs(icon->screen.y - y), 2);
        const point origin = entry->position() + entry->offset();
        EXPECT_GT(changed_in(globe_only, shown_now, origin, entry->size()), entry->size().x)
            << "the icon's picture is in the window over the globe";
    }

    // The newest quake of magnitude 6.2 shows frame 20; hovering it gives its title, depth and time.
    const icon_sprite* quake_entry = entry_of(icons[0].name, icon_kind::earthquake);
    EXPECT_EQ(quake_entry->current_frame(), 20);
    const point on_quake = quake_entry->position() + quake_entry->offset() +
                           point(quake_entry->size().x / 2, quake_entry->size().y / 2);
    view_->set_cursor(on_quake);
    ASSERT_TRUE(wait_for([&] { return view_->world().hovered() == quake_entry; }));
    const sprite* hovered = view_->world().hovered();
    ASSERT_NE(hovered->listener(), nullptr);
    EXPECT_EQ(hovered->listener()->tooltip(), "M 6.2 - Ridge (10 km)\n" + format_http_date(now - 0.1, true));
}

}  // namespace
