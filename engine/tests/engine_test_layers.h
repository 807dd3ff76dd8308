// The program's data layers for the engine's tests: test layers with the program's values, of which the
// clouds and the sea temperature switch the globe's animations as their registered entries do.
#pragma once

#include "engine/cloud_animation.h"
#include "imaging/tests/test_layers.h"

class engine_test_layers : public registered_test_layers {
  public:
    engine_test_layers() {
        auto& clouds = (*this)["clouds"];
        clouds.on_load = [](layer_load why) {
            if (why == layer_load::screen_saver) show_clouds = true;
            load_clouds(why != layer_load::switched_on);
        };
        clouds.on_unload = [] { unload_clouds(); };
        auto& sst = (*this)["sst"];
        sst.on_load = [](layer_load why) { load_sst(why != layer_load::switched_on); };
        sst.on_unload = [] { unload_sst(); };
    }
};
