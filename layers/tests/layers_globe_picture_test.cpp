// Every point layer on over the real globe in the engine's headless view, with the artwork the sample server
// serves: the window is saved as PNG beside the build, each layer's icon sits where the globe projects its
// row and changes the window there, and hovering an icon gives its text.
#include <gtest/gtest.h>

#include "engine/tests/view_picture.h"
#include "foundation/julian.h"
#include "imaging/map_icons.h"
#include "imaging/tool_bar.h"
#include "layers/services.h"
#include "layers/tests/layer_hooks_kept.h"
#include "layers/tests/layers_fixture.h"
#include "store/http_client.h"

namespace {

// A headless globe view whose refresh gate swallows every submitted job, so each point layer shows
// only the rows the test puts in its tables, with artwork fetched from the sample server.
class layers_over_globe : public view_picture_test {
  protected:
    void SetUp() override {
        view_picture_test::SetUp();
        // The feeds are not downloaded: the rows below are what the layers show.
        test_layer_services().submit_refresh = [](std::shared_ptr<job>, std::shared_ptr<job>) {};
        // The view is opened only after the gate is replaced, so any refresh the opening submits
        // is dropped too.
        open_view({1024, 768});
    }
    void TearDown() override {
        // The point layers' icons and timers are taken down while the base fixture's view still
        // exists.
        layers_test::unload_point_layers();
        view_picture_test::TearDown();
    }

    template <class... A>
    static void exec(const std::string& sql, const A&... values) {
        db::get_connection().execute(sql, std::make_tuple(values...));
    }
    // The first entry of that kind on the named icon, or null when the icon is absent or carries
    // no such entry.
    static const icon_sprite* entry_of(const std::string& name, icon_kind kind) {
        const map_icon* icon = find_map_icon(name);
        if (!icon) return nullptr;
        for (const auto& e : icon->entries)
            if (e->kind() == kind) return e.get();
        return nullptr;
    }

    // Built with the test object, before SetUp runs, so it keeps the application's gate and gives
    // it back when the test ends.
    layer_hooks_kept layer_hooks_;
};

TEST_F(layers_over_globe, every_layer_shows_its_icons_where_the_globe_puts_their_rows) {
    // The tool bar stays hidden from here on, so the reference copy and the later window differ
    // only by what the layers add.
    own_->hide_tool_bar();
    media::pixel_buffer globe_only;
    // Taken before any layer is loaded, as the picture changed_in compares against.
    copy_settled_window(globe_only);

    // One row per layer on the face of the globe turned to the viewer, well apart.
    const double now = julian_now();
    // Emptied first so that each layer's icon list holds only the one row inserted below, and
    // at(0) names it.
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
    // The webcam layer places its icon at the city, named by its code zz1 at 2, 35, not by a
    // webcam row.
    exec("insert into cities (ccode, name, latitude, longitude) values ('zz1', 'Harbour Town', 2, 35)");
    exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'zz1', 'Quay', "
        "'http://127.0.0.1/c.jpg', 'http://127.0.0.1/c.html', 9000, 60)");
    layers_test::load_point_layers();

    struct layer_icon {
        const char* layer;
        std::string name;
        icon_kind kind;
        double latitude, longitude;
    };
    // The names are read after loading; at(0) throws if a layer made no icon for its row.
    const layer_icon icons[] = {
        {"quake", quake::manager()->feed_icons("usgs_m25").at(0), icon_kind::earthquake, 20, -30},
        {"volcano", volcano::icon_names().at(0), icon_kind::volcano, -15, -20},
        {"wildfire", wildfire::instance()->marker_names().at(0), icon_kind::wildfire, 25, 15},
        {"iceberg", iceberg::icon_names().at(0), icon_kind::iceberg, -30, 25},
        {"webcam", "zz1", icon_kind::webcam_city, 2, 35},
    };
    // An entry's width stays 0 until its artwork arrives, and shown stays false while the icon is
    // on the far side of the globe.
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
    save_window("layers_over_globe_1024x768.png");

    for (const layer_icon& i : icons) {
        SCOPED_TRACE(i.layer);
        const map_icon* icon = find_map_icon(i.name);
        const icon_sprite* entry = entry_of(i.name, i.kind);
        int x = 0, y = 0;
        double depth = 0;
        // The icon's radius is the height it is projected at; the assert also requires the point
        // to face the viewer.
        ASSERT_TRUE(globe_latlon_to_screen(i.longitude, i.latitude, icon->radius, x, y, depth));
        EXPECT_LE(std::abs(icon->screen.x - x), 2);
        EXPECT_LE(std::abs(icon->screen.y - y), 2);
        // More changed pixels than one row of the entry's width shows its picture lies in the
        // window.
        EXPECT_GT(changed_in(globe_only, shown_now, origin(*entry), entry->size()), entry->size().x)
            << "the icon's picture is in the window over the globe";
    }

    // The newest quake of magnitude 6.2 shows frame 20; hovering it gives its title, depth and time.
    const icon_sprite* quake_entry = entry_of(icons[0].name, icon_kind::earthquake);
    EXPECT_EQ(quake_entry->current_frame(), 20);
    view_->set_cursor(middle(*quake_entry));
    // Hover is read back from the world, which may take frames after the cursor moves.
    ASSERT_TRUE(wait_for([&] { return view_->world().hovered() == quake_entry; }));
    const sprite* hovered = view_->world().hovered();
    ASSERT_NE(hovered->listener(), nullptr);
    // The tooltip's date comes from the row's time, now - 0.1.
    EXPECT_EQ(hovered->listener()->tooltip(), "M 6.2 - Ridge (10 km)\n" + format_http_date(now - 0.1, true));
}

}  // namespace
