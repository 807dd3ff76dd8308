#include "mv2_win/shell_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/hooks.h"
#include "engine/tile_set.h"
#include "engine/wiring.h"
#include "layers/hooks.h"
#include "store/hooks.h"

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(shell_wiring, the_shells_hooks_are_installed_after_the_start_ups_wiring) {
    wire_engine();
    wire_shell();
    const auto store = store_hooks_at_default();
    for (const char* name : {"make_splash_window", "question_dialog_hook", "presentation_mode_hook",
                             "engine_start_mode_hook", "proxy_credentials_dialog"})
        EXPECT_FALSE(holds(store, name)) << name;
    EXPECT_FALSE(holds(engine_hooks_at_default(), "message_dialog"));
}

TEST(shell_wiring, the_application_wiring_reaches_the_pyramid_and_the_layers) {
    wire_application();
    // Without the row builders no band finer than the whole-globe image ever shows its tiles.
    for (int level = 1; level <= 10; ++level)
        EXPECT_NE(get_row_builder(level), nullptr) << level;
    const auto engine = engine_hooks_at_default();
    for (const char* name :
         {"load_quakes", "load_volcanoes", "load_wildfires", "load_webcams", "webcams_shown"})
        EXPECT_FALSE(holds(engine, name)) << name;
    // The webcam layer reaches the picture windows and the webcam editor.
    const auto layers = layer_hooks_at_default();
    for (const char* name : {"open_webcam_window", "run_edit_webcam"})
        EXPECT_FALSE(holds(layers, name)) << name;
}

}  // namespace
