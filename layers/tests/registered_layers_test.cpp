// What the layers' registry entries do when the start-up, the tool bar, the settings panel and the
// observations refresh reach them without naming them.
#include <gtest/gtest.h>

#include "imaging/data_layer.h"
#include "layers/quake_layer.h"
#include "layers/tests/layers_fixture.h"
#include "layers/webcam_layer.h"
#include "store/app_settings.h"

namespace {

using layers_test::fixture;

class registered_layers : public fixture {
  protected:
    void TearDown() override {
        webcams::unload_webcams();
        webcams::stop_timer();
        kiosk_mode = false;
        fixture::TearDown();
    }
};

// The start-up and the screen saver load quietly; the user's switch shows the earthquakes' legend.
TEST_F(registered_layers, only_the_users_switch_shows_the_earthquake_legend) {
    data_layer& quakes = quake::layer();
    const struct {
        layer_load why;
        bool legend;
    } cases[] = {
        {layer_load::start_up, false}, {layer_load::screen_saver, false}, {layer_load::switched_on, true}};
    for (const auto& c : cases) {
        quakes.load(c.why);
        ASSERT_TRUE(quakes.exists());
        EXPECT_EQ(quake::manager()->legend() != nullptr, c.legend) << static_cast<int>(c.why);
        quakes.unload();
        EXPECT_FALSE(quakes.exists());
    }
}

// While hidden, every observations tick asks for a fresh webcam package; once shown, the observations'
// arrival reloads the layer with its refresh a full period away, and kiosk mode keeps its switch.
TEST_F(registered_layers, the_webcams_follow_the_observations_clock) {
    data_layer& cams = webcams::layer();
    show_webcams = false;
    cams.observations_due();
    EXPECT_EQ(jobs_.size(), 1u) << "a hidden layer keeps its package fresh";
    cams.observations_arrived();
    EXPECT_FALSE(cams.exists()) << "a hidden layer is not loaded by the observations";

    show_webcams = true;
    jobs_.clear();
    cams.observations_due();
    EXPECT_TRUE(jobs_.empty()) << "a shown layer refreshes by its own timer";
    cams.observations_arrived();
    EXPECT_TRUE(cams.exists());
    EXPECT_TRUE(jobs_.empty()) << "the reload's first refresh is a period away";
    advance(172800.5);
    EXPECT_EQ(jobs_.size(), 1u);

    EXPECT_TRUE(cams.switchable());
    kiosk_mode = true;
    EXPECT_FALSE(cams.switchable());
}

}  // namespace
