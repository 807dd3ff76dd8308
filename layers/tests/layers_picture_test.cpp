// Every point layer on over a headless sprite world, with small solid-colour artwork in the file cache: the
// composed layer is saved as PNG beside the build, sampled pixels show each layer's picture at its place,
// and hovering an icon gives its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "layers/tests/layers_fixture.h"
#include "store/app_settings.h"
#include "store/http_client.h"
#include "store/local_store.h"

namespace {

using controls_test::strip_art;

const strip_art layer_art[] = {
    {"quake_icons", 36, 8, 8},  {"volcano_active", 1, 8, 8}, {"volcano_dormant", 1, 8, 8},
    {"wildfire_icon", 1, 8, 8}, {"iceberg_icon", 1, 8, 8},   {"webcam_icon", 1, 8, 8},
};

class layers_picture : public layers_test::fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        auto& c = db::get_connection();
        for (const strip_art& s : layer_art) {
            std::istringstream in(controls_test::strip_archive(s));
            file_cache_put(c, default_image_prefix() + get_link(s.link), 2460000.0, in);
        }
        zoom_ = 1;
    }
    // Some pixel within 6 of the point has the colour (city entries sit a little above their city).
    bool shows_near(point at, std::uint16_t word) {
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                if (pixel_at(at + point(dx, dy)) == word) return true;
        return false;
    }
    // The icon's place in the view (its entries are drawn around it), and the frame its entry shows.
    bool entry_centre(const std::string& name, icon_kind kind, point& centre, int& frame) {
        const map_icon* icon = find_map_icon(name);
        if (!icon) return false;
        for (const auto& e : icon->entries)
            if (e->kind() == kind) {
                centre = icon->screen;
                frame = e->current_frame();
                return e->size().x > 0;
            }
        return false;
    }
};

TEST_F(layers_picture, every_layer_shows_its_pictures_at_their_places) {
    add_quake("usgs_m25", "M 6.2 - Ridge", now_ - 0.1, 20, -40, 6.2);
    exec(
        "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) values "
        "('Fuego', 'Highlands', '', -10, -20, ?, 'http://127.0.0.1/v.html')",
        now_ - 3);
    exec(
        "insert into wildfires (title, link, updated, origin, longitude, latitude, perc, size, personnel) "
        "values ('Ridge Fire', 'http://127.0.0.1/w.html', ?, ?, 10, 30, 45, 800, 5)",
        now_ - 1, now_ - 3);
    exec("insert into icebergs (id, size, image_link, lat, lon, jtime) values ('B9', '9x4', '', -40, 30, ?)",
         now_ - 2);
    exec("insert into cities (ccode, name, latitude, longitude) values ('c1', 'Harbour Town', 0, 50)");
    exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'c1', 'Quay', "
        "'http://127.0.0.1/c.jpg', 'http://127.0.0.1/c.html', 900, 60)");
    layers_test::load_point_layers();
    advance(0.2);
    update_map_icons();
    world_.idle();

    const std::string path = std::string(MIROVANTA_BINARY_DIR) + "/layers_every_layer.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(world_.sprite_layer()->export_file(path));
    EXPECT_TRUE(std::filesystem::exists(path));

    struct {
        const char* layer;
        std::string name;
        icon_kind kind;
        double latitude, longitude;
    } icons[] = {
        {"quake", quake::manager()->feed_icons("usgs_m25").at(0), icon_kind::earthquake, 20, -40},
        {"volcano", volcano::icon_names().at(0), icon_kind::volcano, -10, -20},
        {"wildfire", wildfire::instance()->marker_names().at(0), icon_kind::wildfire, 30, 10},
        {"iceberg", iceberg::icon_names().at(0), icon_kind::iceberg, -40, 30},
        {"webcam", "c1", icon_kind::webcam_city, 0, 50},
    };
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.layer);
        point centre;
        int frame = -1;
        ASSERT_TRUE(entry_centre(icon.name, icon.kind, centre, frame));
        const point expected(static_cast<int>(std::lround(320 + icon.longitude * 4)),
                             static_cast<int>(std::lround(240 - icon.latitude * 4)));
        EXPECT_LE(std::abs(centre.x - expected.x), 6);
        EXPECT_LE(std::abs(centre.y - expected.y), 6);
        EXPECT_TRUE(shows_near(centre, controls_test::word_of(controls_test::frame_colour(frame))));
    }
    // The quake of magnitude 6.2 (class 5), the newest of its feed (age class 0), shows frame 20.
    point centre;
    int frame = -1;
    ASSERT_TRUE(entry_centre(icons[0].name, icon_kind::earthquake, centre, frame));
    EXPECT_EQ(frame, 20);
    sprite* hovered = world_.track_hover(centre);
    ASSERT_NE(hovered, nullptr);
    ASSERT_NE(hovered->listener(), nullptr);
    EXPECT_EQ(hovered->listener()->tooltip(), "M 6.2 - Ridge (10 km)\n" + format_http_date(now_ - 0.1, true));
    // Away from every icon the layer stays clear.
    EXPECT_EQ(pixel_at({600, 20}), 0);
}

}  // namespace
