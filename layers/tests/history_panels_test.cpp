// The cloud and sea-temperature legend panels: frame dates from names and times in the user's locale and
// time zone, placement, the legend's texts drawn when it arrives and at each frame, closing and the units.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "foundation/julian.h"
#include "layers/history_panels.h"
#include "layers/quake_layer.h"
#include "layers/tests/ocean_fixture.h"
#include "platform/tests/temp_tree.h"
#include "sample_server/data/encode.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Sets the time zone for the scope and restores the one before.
class zone_scope {
  public:
    // Remembers whether TZ was set, and its text if so, so that the destructor can tell "restore"
    // from "remove". tzset makes the C library's local-time conversions take up the new zone at
    // once.
    explicit zone_scope(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // tzset runs again after the restore. Without it, later tests would keep converting with this
    // scope's zone.
    ~zone_scope() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string saved_;
};

// Makes a locale's time conventions current on this thread for the scope.
class time_locale_scope {
  public:
    // When newlocale fails, locale_ is null and the thread's locale is left alone. ok() then
    // reports false, and the destructor does nothing.
    explicit time_locale_scope(const char* name) : locale_(load(name)) {
        if (locale_) previous_ = uselocale(locale_);
    }
    // The previous locale is put back before freeing, because a locale still in use on this thread
    // must not be freed.
    ~time_locale_scope() {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    bool ok() const { return locale_ != static_cast<locale_t>(0); }

  private:
    static locale_t load(const char* name) {
#if defined(__SANITIZE_ADDRESS__)
        // The C library keeps the search path of a locale loaded from LOCPATH for the life of the process.
        __lsan::ScopedDisabler keep;
#endif
        // Only LC_TIME is taken from the named locale. With a null base, the other categories come
        // from the C locale, so numbers and text handling stay as they were.
        return newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
    }

    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(0);
};

class history_panels_test : public ocean_test::fixture {
  protected:
    // Two real locales compiled into a private folder, when the system can compile them.
    static void make_locales() {
        locales_ = std::make_unique<test_support::temp_tree>();
        const std::string folder = locales_->path();
        bool made = true;
        for (const char* name : {"de_DE", "en_US"}) {
            const std::string command = std::string("localedef -i ") + name + " -f UTF-8 " + folder + "/" +
                                        name + ".UTF-8 >/dev/null 2>&1";
            made = made && std::system(command.c_str()) == 0;
        }
        if (made) setenv("LOCPATH", folder.c_str(), 1);
        locales_made_ = made;
    }
    // Unsets LOCPATH and drops the folder after the last test, so later suites load locales from
    // the system.
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        locales_.reset();
    }
    void SetUp() override {
        fixture::SetUp();
        // Caches a plain grey picture for each legend, at the sizes the panels expect. A panel
        // therefore finds its legend at once, and any text drawn on it stands out from the grey.
        cache_legend("cloud_legend", {108, 40}, legend_grey);
        cache_legend("sst_legend", {130, 70}, legend_grey);
        cache_legend("sst_legend_eng", {130, 70}, legend_grey);
    }
    static constexpr rgb_color legend_grey{0xC000, 0xC000, 0xC000};
    // The legend's pixels in a rectangle, row by row.
    static std::vector<std::uint8_t> region(const sprite* legend, const rect& r) {
        std::vector<std::uint8_t> out;
        const offscreen_image* image = legend->frames()->frame(0)->source();
        const int bytes = image->depth() / 8;
        for (int y = r.top; y < r.bottom; ++y)
            out.insert(out.end(), image->pixels() + y * image->row_bytes() + bytes * r.left,
                       image->pixels() + y * image->row_bytes() + bytes * r.right);
        return out;
    }
    // Every 16-bit pixel of the region is the legend's own grey.
    static bool blank(const std::vector<std::uint8_t>& pixels) {
        // Compares each 2-byte pixel with the first one. This assumes a 16-bit image. A region of
        // zero or one pixel counts as blank.
        for (std::size_t i = 2; i + 1 < pixels.size(); i += 2)
            if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[1]) return false;
        return true;
    }

    static inline std::unique_ptr<test_support::temp_tree> locales_;
    static inline bool locales_made_ = false;
};

TEST_F(history_panels_test, sea_temperature_frame_names_give_their_day_and_impossible_days_are_refused) {
    // Day-of-year names: 123 in 2007 is 31 + 28 + 31 + 30 = 120 days to the end of April, plus 3,
    // giving May 3. 060 in the leap year 2008 is 31 + 29, giving Feb 29. Day 366 holds only in a
    // leap year. Day 000, 999, a short number, no digits or a split number are refused. A bare
    // number with no prefix is accepted.
    struct {
        const char* name;
        bool ok;
        int year, month, day;
    } cases[] = {
        {"sst_2007123.jpg", true, 2007, 5, 3},
        {"2008060", true, 2008, 2, 29},
        {"sst_2008366.jpg", true, 2008, 12, 31},
        {"sst_2007365.jpg", true, 2007, 12, 31},
        {"sst_2007001.jpg", true, 2007, 1, 1},
        {"sst_2007366.jpg", false, 0, 0, 0},
        {"sst_2007000.jpg", false, 0, 0, 0},
        {"sst_2007999.jpg", false, 0, 0, 0},
        {"sst_200712.jpg", false, 0, 0, 0},
        {"sst.jpg", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"sst_2007_123.jpg", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double day = -1;
        ASSERT_EQ(sst_frame_day(c.name, day), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(day, julian_day(c.year, c.month, c.day, 0, 0, 0));
        }
    }
}

TEST_F(history_panels_test, dates_and_times_are_written_the_way_the_locale_writes_them) {
    // 13:07:09 on May 3. The formatted time must drop the seconds.
    const double may_third = julian_day(2007, 5, 3, 13, 7, 9);
    // The C locale's short date is month/day/two-digit year.
    EXPECT_EQ(format_system_date(may_third), "05/03/07") << "the C locale's short date";
    EXPECT_EQ(format_system_time(may_third), "13:07") << "without seconds";
    EXPECT_EQ(format_system_date(julian_day(2008, 2, 29, 0, 0, 0)), "02/29/08");
    make_locales();
    // Skipped, not failed, where localedef is missing or cannot build. The C-locale checks above
    // have run by then.
    if (!locales_made_) GTEST_SKIP() << "localedef could not build the test locales";
    {
        time_locale_scope german("de_DE.UTF-8");
        ASSERT_TRUE(german.ok());
        EXPECT_EQ(format_system_date(may_third), "03.05.2007");
        EXPECT_EQ(format_system_time(may_third), "13:07");
    }
    {
        time_locale_scope american("en_US.UTF-8");
        ASSERT_TRUE(american.ok());
        EXPECT_EQ(format_system_date(may_third), "05/03/2007");
        EXPECT_EQ(format_system_time(may_third), "01:07 PM")
            << "the locale's 12-hour clock, seconds left out";
    }
    // Once both scopes have closed, the C locale's short date must come back. This shows that each
    // scope restored the thread's locale.
    EXPECT_EQ(format_system_date(may_third), "05/03/07") << "the thread's locale is back";
}

// TZ offsets follow POSIX, where the sign points west. "UTC-1" is one hour east, giving 01:00 on
// March 1. "UTC+5" is five hours west, giving 19:00 on the day before, which is Feb 29 since 2008
// is a leap year.
TEST_F(history_panels_test, a_cloud_frame_at_utc_midnight_shows_the_local_date_and_time) {
    const double midnight = julian_day(2008, 3, 1, 0, 0, 0);
    struct {
        const char* zone;
        const char* text;
    } cases[] = {{"UTC0", "03/01/08 00:00"}, {"UTC-1", "03/01/08 01:00"}, {"UTC+5", "02/29/08 19:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        zone_scope zone(c.zone);
        EXPECT_EQ(cloud_frame_text(midnight), c.text);
    }
}

TEST_F(history_panels_test, panels_sit_in_the_lower_left_corner_and_write_on_their_legends) {
    metric = false;
    auto clouds = std::make_unique<cloud_panel>();
    auto sst = std::make_unique<sst_panel>();
    // 10 pixels in from the left of a 480-pixel-high area, with the panel's height above the
    // bottom edge.
    EXPECT_EQ(clouds->position(), point(10, 480 - 55));
    EXPECT_EQ(sst->position(), point(10, 480 - 130));
    EXPECT_EQ(clouds->layer(), 26);
    EXPECT_EQ(sst->layer(), 28);
    ASSERT_NE(clouds->legend_sprite(), nullptr) << "a cached legend is loaded at once";
    ASSERT_NE(sst->legend_sprite(), nullptr);
    EXPECT_EQ(clouds->legend_sprite()->position(), point(24, 480 - 55));
    EXPECT_EQ(sst->legend_name(), image_url("sst_legend_eng")) << "the legend of the units in use";
    ASSERT_NE(clouds->title(), nullptr);
    EXPECT_EQ(clouds->title()->position(), clouds->position());

    // Before any frame, the heading band and the sea panel's unit line carry text. The band where
    // the frame's date goes is still plain grey.
    EXPECT_FALSE(blank(region(clouds->legend_sprite(), {0, 4, 108, 16}))) << "the heading";
    EXPECT_TRUE(blank(region(clouds->legend_sprite(), {0, 22, 108, 34}))) << "no frame yet";
    EXPECT_FALSE(blank(region(sst->legend_sprite(), {0, 36, 130, 48}))) << "the unit line";
    EXPECT_TRUE(blank(region(sst->legend_sprite(), {0, 20, 130, 32})));

    clouds->show_time(julian_day(2008, 3, 1, 0, 0, 0));
    sst->show_name("sst_2007123.jpg");
    const auto cloud_line = region(clouds->legend_sprite(), {0, 22, 108, 34});
    const auto sst_line = region(sst->legend_sprite(), {0, 20, 130, 32});
    EXPECT_FALSE(blank(cloud_line));
    EXPECT_FALSE(blank(sst_line));
    clouds->show_time(julian_day(2009, 7, 1, 12, 0, 0));
    // The old date must be erased, not overdrawn. The band differs from the first date's pixels.
    EXPECT_NE(region(clouds->legend_sprite(), {0, 22, 108, 34}), cloud_line) << "the old text went";
    // A refused day (2007 has 365 days) clears the date line but leaves the heading drawn.
    sst->show_name("sst_2007366.jpg");
    EXPECT_TRUE(blank(region(sst->legend_sprite(), {0, 20, 130, 32})))
        << "a day that does not exist shows none";
    EXPECT_FALSE(blank(region(sst->legend_sprite(), {0, 4, 130, 16})));
}

// After the units switch, the next frame swaps in the metric legend. The frame after that shows
// the unit line with different pixels from the Fahrenheit one.
TEST_F(history_panels_test, a_units_switch_changes_the_unit_line_and_the_legend) {
    metric = false;
    sst_panel sst;
    sst.show_name("sst_2007123.jpg");
    const auto fahrenheit = region(sst.legend_sprite(), {0, 36, 130, 48});
    metric = true;
    sst.show_name("sst_2007124.jpg");
    EXPECT_TRUE(sst.legend_metric());
    EXPECT_EQ(sst.legend_name(), image_url("sst_legend"));
    sst.show_name("sst_2007125.jpg");
    EXPECT_NE(region(sst.legend_sprite(), {0, 36, 130, 48}), fahrenheit);
}

// A span of one frame brings no next frame: the units switch itself changes the legend and its unit line,
// and the frame's date stays.
TEST_F(history_panels_test, a_units_switch_with_one_frame_on_show_changes_the_legend_at_once) {
    // Runs both directions. Each time the legend and the unit line must follow the new units while
    // the date band keeps its exact pixels.
    for (const bool to_metric : {true, false}) {
        SCOPED_TRACE(to_metric ? "to metric" : "to imperial");
        metric = !to_metric;
        sst_panel sst;
        sst.show_name("sst_2007123.jpg");
        const auto unit_before = region(sst.legend_sprite(), {0, 36, 130, 48});
        const auto date = region(sst.legend_sprite(), {0, 20, 130, 32});
        metric = to_metric;
        // Called through the frame_legend base, as a units switch would reach the panel.
        static_cast<frame_legend&>(sst).units_changed();
        EXPECT_EQ(sst.legend_name(), image_url(to_metric ? "sst_legend" : "sst_legend_eng"));
        EXPECT_NE(region(sst.legend_sprite(), {0, 36, 130, 48}), unit_before);
        EXPECT_EQ(region(sst.legend_sprite(), {0, 20, 130, 32}), date);
    }
    metric = false;
}

// Emptying the file cache leaves no legend stored. The panel must request it (its URL is among
// those fetched), keep no sprite or image, and ignore frames until it comes.
TEST_F(history_panels_test, before_the_legend_arrives_frames_draw_nothing) {
    exec("delete from file_system");
    cloud_panel clouds;
    EXPECT_EQ(clouds.legend_sprite(), nullptr);
    EXPECT_NE(std::find(fetched_.begin(), fetched_.end(), image_url("cloud_legend")), fetched_.end());
    clouds.show_time(2460000.5);
    EXPECT_EQ(clouds.legend_sprite(), nullptr);
    EXPECT_EQ(clouds.legend_image(), nullptr);
}

// For each kind of legend panel, nothing shows before the picture, not even the title or close
// button. Once the picture is cached and delivered through receive_data, every sprite, at least
// three, turns visible.
TEST_F(history_panels_test, a_legend_shows_nothing_until_its_picture_comes) {
    exec("delete from file_system");
    const struct {
        const char* link;
        point size;
        std::function<panel*()> open;
    } cases[] = {
        {"cloud_legend", {108, 40}, [] { return static_cast<panel*>(new cloud_panel()); }},
        {"sst_legend_eng", {130, 70}, [] { return static_cast<panel*>(new sst_panel()); }},
        {"quake_legend", {80, 96}, [] { return static_cast<panel*>(new quake_legend_panel(8)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::unique_ptr<panel> legend(c.open());
        ASSERT_NE(legend->title(), nullptr);
        ASSERT_NE(legend->close_button(), nullptr);
        // Its picture has not come (the server is gone, say): not even the title strip shows.
        for (const sprite* s : legend->sprites())
            EXPECT_FALSE(s->visible());
        EXPECT_FALSE(legend->close_button()->visible());

        cache_legend(c.link, c.size, legend_grey);
        auto* receiver = dynamic_cast<image_receiver*>(legend.get());
        ASSERT_NE(receiver, nullptr);
        receiver->receive_data(image_url(c.link), image_url(c.link));
        EXPECT_GE(legend->sprites().size(), 3u) << "the title bar, its close button and the picture";
        for (const sprite* s : legend->sprites())
            EXPECT_TRUE(s->visible());
    }
}

// The close button sets the panel's open setting to 0 and destroys the panel once time moves on.
// The expired weak_ptr shows the destruction. Deleting a panel directly, as unloading a layer
// does, leaves its setting at 1.
TEST_F(history_panels_test, the_close_button_remembers_the_panel_closed_and_deleting_it_does_not) {
    set_app_setting("cloud_wind_open", 1);
    set_app_setting("sst_wind_open", 1);
    auto* clouds = new cloud_panel();
    std::weak_ptr<bool> alive = clouds->alive();
    ASSERT_NE(clouds->close_button(), nullptr);
    clouds->close_button()->mouse_down(clouds->close_button()->position());
    // Lets time pass so that the close, which does not happen within mouse_down, takes effect
    // before the checks.
    advance(0.05);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(get_app_setting("cloud_wind_open"), 0);

    delete new sst_panel();
    EXPECT_EQ(get_app_setting("sst_wind_open"), 1) << "a layer's unload leaves the setting";
}

}  // namespace
