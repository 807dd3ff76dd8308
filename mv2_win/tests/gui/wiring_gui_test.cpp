// The program's wiring as the real start-up runs it, in this process with the toolkit started: the
// application's one wiring place, then the engine's start-up. Afterwards every layer holds its services, none
// left unset and none given twice (a second give silently replaces the first).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_startup.h"
#include "foundation/db/database.h"
#include "in_process_toolkit.h"
#include "mv2_win/shell_wiring.h"
#include "store/services.h"
#include "test_support/temp_database.h"

namespace {

using namespace gui_test;

TEST(application_wiring, after_the_start_up_every_service_is_given_once_and_none_is_unset) {
    ASSERT_TRUE(in_process_toolkit::get().ok());
    temp_home home;
    const std::pair<const char*, std::string> folders[] = {{"XDG_DATA_HOME", home.data()},
                                                           {"XDG_CONFIG_HOME", home.config()},
                                                           {"XDG_CACHE_HOME", home.root() + "/cache"}};
    for (const auto& [name, path] : folders)
        setenv(name, path.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(home.database()).parent_path());
    test_support::scoped_database_path database(home.database());

    forget_service_gives();
    wire_application();
    // The screen-saver settings mode starts the engine without the server.
    ASSERT_TRUE(engine_startup(3));
    EXPECT_EQ(application_wiring_faults(), std::vector<std::string>{});
    // And a second wiring would be seen.
    give_services();
    EXPECT_EQ(application_wiring_faults(),
              (std::vector<std::string>{"store: given 2 times", "engine: given 2 times",
                                        "layers: given 2 times", "windows: given 2 times"}));
    engine_shutdown(false);
    for (const auto& [name, path] : folders)
        unsetenv(name);
}

}  // namespace
