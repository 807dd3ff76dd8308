// The program's wiring as the real start-up runs it, in this process with the toolkit started: the
// application's one wiring place, then the engine's start-up. Afterwards no hook of any layer is left at its
// default and none was installed twice (a second install silently replaces the first).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_startup.h"
#include "engine/wiring.h"
#include "foundation/db/database.h"
#include "foundation/hook_registry.h"
#include "in_process_toolkit.h"
#include "mv2_win/shell_wiring.h"
#include "store/hooks.h"
#include "test_support/temp_database.h"

namespace {

using namespace gui_test;

TEST(application_wiring, after_the_start_up_every_hook_is_installed_and_none_twice) {
    ASSERT_TRUE(in_process_toolkit::get().ok());
    temp_home home;
    const std::pair<const char*, std::string> folders[] = {{"XDG_DATA_HOME", home.data()},
                                                           {"XDG_CONFIG_HOME", home.config()},
                                                           {"XDG_CACHE_HOME", home.root() + "/cache"}};
    for (const auto& [name, path] : folders)
        setenv(name, path.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(home.database()).parent_path());
    test_support::scoped_database_path database(home.database());

    hook_installs::forget();
    wire_application();
    // The screen-saver settings mode starts the engine without the server.
    ASSERT_TRUE(engine_startup(3));
    EXPECT_EQ(application_hooks_at_default(), std::vector<std::string>{});
    EXPECT_EQ(hook_installs::installed_twice(), 0);
    // After a city package, both the city index and the weather layer's observation points follow.
    EXPECT_EQ(hook_installs::count(&cities_reload_hook), 1);
    // And a second wiring would be seen.
    wire_engine();
    EXPECT_GT(hook_installs::installed_twice(), 0);
    engine_shutdown(false);
    for (const auto& [name, path] : folders)
        unsetenv(name);
}

}  // namespace
