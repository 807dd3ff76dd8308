// The minute clock with the application's wiring: when a minute passes, the weather layer's city labels
// show the local time of the new minute.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/earth_state.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tests/offline_earth.h"
#include "foundation/julian.h"
#include "imaging/map_icons.h"
#include "layers/tests/layer_hooks_kept.h"
#include "layers/tests/weather_fixture.h"
#include "mv2_win/shell_wiring.h"
#include "mv2_win/window_services.h"
#include "platform/os/cursor.h"

namespace {

using namespace std::chrono_literals;

class minute_clock_test : public weather_test::fixture {
  protected:
    void SetUp() override {
        weather_test::fixture::SetUp();
        earth_clock = [this] { return now_; };
        show_time = true;
        show_temp = false;
        add_city("h1", "Harbour Town", "--", 10, 20, 900);
        wire_application();
        // No toolkit runs in this process to show a cursor.
        set_cursor_hook(nullptr);
        // Made on this test's loop, so its minute clock ticks as the loop's clock moves.
        earth_state::instance();
    }
    void TearDown() override {
        end_offline_earth_state();
        weather_test::fixture::TearDown();
    }

    // The pixels of the city's label as it is drawn now; empty without a label.
    static std::vector<std::uint8_t> label_of(const std::string& city) {
        const map_icon* icon = find_map_icon(city);
        const auto* pixels =
            icon && icon->label ? icon->label->frames()->frame(0)->source()->pixmap() : nullptr;
        if (!pixels) return {};
        return {pixels->pixels(), pixels->pixels() + pixels->row_bytes() * pixels->height()};
    }

    // 10:00:30 UTC, half a minute into the minute.
    double now_ = julian_day(2026, 12, 21, 10, 0, 30);
    hooks_kept hooks_;
    layer_hooks_kept layer_hooks_;
    kept_values kept_{earth_clock, window_services_holder().for_tests()};
};

TEST_F(minute_clock_test, a_passing_minute_moves_the_local_time_on_the_city_labels) {
    const double next_minute = now_ + 1.0 / 1440;
    // The label as a city icon made in the next minute shows it.
    now_ = next_minute;
    weather::load_weather();
    const std::vector<std::uint8_t> made_next_minute = label_of("h1");
    ASSERT_FALSE(made_next_minute.empty()) << "the city icon carries a label";

    now_ = next_minute - 1.0 / 1440;
    weather::create_city_icons();
    const std::vector<std::uint8_t> made_this_minute = label_of("h1");
    ASSERT_FALSE(made_this_minute.empty());
    ASSERT_NE(made_this_minute, made_next_minute) << "a label shows its minute";

    // The minute passes; the minute clock ticks at the latest a minute later.
    now_ = next_minute;
    advance(61);
    EXPECT_EQ(label_of("h1"), made_next_minute) << "the label still shows the minute before";
}

}  // namespace
