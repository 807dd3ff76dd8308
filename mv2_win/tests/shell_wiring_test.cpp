#include "mv2_win/shell_wiring.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/services.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tile_set.h"
#include "engine/wiring.h"
#include "imaging/data_layer.h"
#include "layers/services.h"
#include "layers/tests/layer_hooks_kept.h"
#include "mv2_win/window_services.h"
#include "store/services.h"

namespace {

// Every struct of services as a test found them.
class services_kept {
  public:
    services_kept() : windows_(window_services_holder().for_tests()) {}

  private:
    hooks_kept hooks_;
    layer_hooks_kept layers_;
    kept_values windows_;
};

// Each struct lists every member it has, so a service added to a struct cannot escape the start-up's check
// (every member is a std::function, all of one size).
template <class Services>
void expect_every_member_listed(const char* name) {
    EXPECT_EQ(listed_services(Services{}) * sizeof(std::function<void()>), sizeof(Services)) << name;
    EXPECT_EQ(unset_services(Services{}).size(), listed_services(Services{})) << name;
}

TEST(shell_wiring, every_struct_of_services_lists_all_its_members_and_stands_alone) {
    expect_every_member_listed<store_services>("store");
    expect_every_member_listed<engine_services>("engine");
    expect_every_member_listed<layer_services>("layers");
    expect_every_member_listed<window_services>("windows");
    // Each layer is tested on its own with its standalone services: none is left empty.
    EXPECT_EQ(unset_services(standalone_store_services()), std::vector<std::string>{});
    EXPECT_EQ(unset_services(standalone_engine_services()), std::vector<std::string>{});
    EXPECT_EQ(unset_services(standalone_layer_services()), std::vector<std::string>{});
    EXPECT_EQ(unset_services(standalone_window_services()), std::vector<std::string>{});
}

TEST(shell_wiring, the_shell_gives_every_layer_its_services_whole_and_once) {
    services_kept kept;
    forget_service_gives();
    give_services();
    EXPECT_EQ(unset_services(store_services_holder().get()), std::vector<std::string>{});
    EXPECT_EQ(unset_services(engine_services_holder().get()), std::vector<std::string>{});
    EXPECT_EQ(unset_services(layer_services_holder().get()), std::vector<std::string>{});
    EXPECT_EQ(unset_services(window_services_holder().get()), std::vector<std::string>{});
    EXPECT_EQ(store_services_holder().times_given(), 1);
    EXPECT_EQ(engine_services_holder().times_given(), 1);
    EXPECT_EQ(layer_services_holder().times_given(), 1);
    EXPECT_EQ(window_services_holder().times_given(), 1);
    // The webcam layer reaches the picture windows and the webcam editor, not the standalone ones.
    EXPECT_NE(layer_services_holder().get().open_webcam_window.target_type(),
              standalone_layer_services().open_webcam_window.target_type());
    EXPECT_NE(layer_services_holder().get().run_edit_webcam.target_type(),
              standalone_layer_services().run_edit_webcam.target_type());
    forget_service_gives();
}

TEST(shell_wiring, the_application_wiring_reaches_the_pyramid_and_the_layers) {
    services_kept kept;
    wire_application();
    // Without the row builders no band finer than the whole-globe image ever shows its tiles.
    for (int level = 1; level <= 10; ++level)
        EXPECT_NE(get_row_builder(level), nullptr) << level;
    for (const char* name : {"quakes", "volcanoes", "wildfires", "webcams"})
        EXPECT_NE(data_layers().find(name), nullptr) << name;
    forget_service_gives();
}

}  // namespace
