// The storm, buoy and legend layers over the real globe in the engine's headless view, served by the sample
// server: the composed window is saved as PNG beside the build, and each layer's pictures are found in it.
#include <chrono>
#include <cmath>
#include <sstream>

#include "engine/cloud_animation.h"
#include "engine/tests/view_picture.h"
#include "imaging/data_layer.h"
#include "imaging/map_icons.h"
#include "layers/buoy_layer.h"
#include "layers/history_panels.h"
#include "layers/storm_layer.h"
#include "layers/wiring.h"
#include "store/local_store.h"
#include "store/table_import.h"

using namespace std::chrono_literals;

namespace {

class ocean_picture_test : public view_picture_test {
  protected:
    void SetUp() override {
        view_picture_test::SetUp();
        // The program's own layers in place of the view's test layers.
        data_layers() = layer_registry();
        install_layer_hooks();
        for (const char* feed : {"storms.xml", "buoy_obs.xml"}) {
            std::istringstream in(data_->documents().at(feed));
            ASSERT_TRUE(feed == std::string("storms.xml") ? import_storms(in) : import_buoy_obs(in)) << feed;
        }
        // Looking at the tropical Atlantic, where the sample hurricane runs.
        camera_rotation = 55 * std::acos(-1.0) / 180;
        camera_tilt = -15 * std::acos(-1.0) / 180;
    }
    void TearDown() override {
        storm::unload_storms();
        buoy::unload_buoys();
        buoy::stop_timer();
        unload_clouds();
        unload_sst();
        view_picture_test::TearDown();
    }
    // The first shown entry of the kind among the icons.
    static const icon_sprite* shown_entry(const std::vector<std::string>& names, icon_kind kind) {
        for (const std::string& name : names) {
            const map_icon* icon = find_map_icon(name);
            if (!icon || !icon->shown) continue;
            for (const auto& e : icon->entries)
                if (e->kind() == kind && e->visible() && e->size().x > 0) return e.get();
        }
        return nullptr;
    }
};

TEST_F(ocean_picture_test, storms_buoys_and_both_legends_show_over_the_globe) {
    // Both legends were closed by the user; the clouds keep theirs closed at start, the sea temperature's
    // is made at the globe's first draw all the same.
    set_app_setting("cloud_wind_open", 0);
    set_app_setting("sst_wind_open", 0);
    show_clouds = show_sst = true;
    open_view({1024, 768});
    history_animations* animations = history_animations::instance();
    ASSERT_NE(animations, nullptr);
    EXPECT_EQ(animations->clouds().legend(), nullptr) << "a closed cloud legend stays closed at start";
    EXPECT_EQ(animations->sst().legend(), nullptr);
    show_clouds = show_sst = false;
    media::pixel_buffer globe_only;
    copy_settled_window(globe_only);

    show_clouds = show_sst = true;
    // As the tool bar switches the layers on: clouds with their panel, storms with their legend.
    load_sst(true);
    load_clouds(false);
    EXPECT_EQ(get_app_setting("cloud_wind_open"), 1);
    open_sst_legend(false);
    show_storms = show_buoys = true;
    storm::load_storms(0, true);
    buoy::load_buoys(0);
    ASSERT_FALSE(storm::instance()->icon_names().empty());
    ASSERT_FALSE(buoy::icon_names().empty());

    auto* clouds = dynamic_cast<cloud_panel*>(animations->clouds().legend());
    auto* sst = dynamic_cast<sst_panel*>(animations->sst().legend());
    ASSERT_NE(clouds, nullptr);
    ASSERT_NE(sst, nullptr);
    ASSERT_TRUE(wait_for(
        [&] {
            render_still();
            return clouds->legend_sprite() && sst->legend_sprite() && animations->clouds().frame_time() > 0 &&
                   shown_entry(storm::instance()->icon_names(), icon_kind::storm) &&
                   shown_entry(buoy::icon_names(), icon_kind::buoy);
        },
        30s))
        << "legends, cloud frames and icon pictures arrive from the server";
    settle_tiles();
    // The storm legend lives ten seconds; the waits may have outlasted the first one.
    storm::load_storms(0, true);
    ticks_ += 30;
    render_still();

    const media::pixel_buffer& shown_now = view_->window();
    save_window("ocean_layers_1024x768.png");

    const icon_sprite* storm = shown_entry(storm::instance()->icon_names(), icon_kind::storm);
    const icon_sprite* buoy_icon = shown_entry(buoy::icon_names(), icon_kind::buoy);
    ASSERT_NE(storm, nullptr);
    ASSERT_NE(buoy_icon, nullptr);
    ASSERT_NE(storm::instance()->panel(), nullptr);
    struct part {
        const char* what;
        const sprite* s;
    } parts[] = {{"storm icon", storm},
                 {"buoy icon", buoy_icon},
                 {"cloud legend", clouds->legend_sprite()},
                 {"sea temperature legend", sst->legend_sprite()},
                 {"storm legend", storm::instance()->panel()->legend()}};
    for (const part& p : parts) {
        ASSERT_GT(p.s->size().x, 0) << p.what;
        EXPECT_GT(changed_in(globe_only, shown_now, origin(*p.s), p.s->size()), p.s->size().x) << p.what;
    }
    EXPECT_EQ(clouds->position(), point(10, 768 - 55));
    EXPECT_EQ(sst->position(), point(10, 768 - 130));
    // The storm legend stands 5 pixels above the 10-pixel download progress bar 20 pixels above the foot.
    EXPECT_EQ(storm::instance()->panel()->position(), point(1024 - 200, 768 - 30 - 5 - 130));
}

}  // namespace
