#include "mv2_win/shell_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/hooks.h"
#include "engine/wiring.h"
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
                             "engine_start_mode_hook"})
        EXPECT_FALSE(holds(store, name)) << name;
    EXPECT_FALSE(holds(engine_hooks_at_default(), "message_dialog"));
}

}  // namespace
