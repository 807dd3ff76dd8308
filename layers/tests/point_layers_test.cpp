/*
 * Checks that the point layers (quakes, volcanoes, wildfires, icebergs and fires) turn table rows
 * into map icons at the right places, with the expected ranges, frames, pictures and hover texts,
 * and that a click opens the row's link only in the cases the test expects. Each test inserts rows
 * through the fixture's exec, calls the layer's load function, and then finds the icons by name
 * through place_of, entry_range and entry_listener. The point_layers fixture swaps the process
 * spawner for one that records each argument list in opened_, so a click can be checked without
 * starting a program. Several tests set zoom_ to 1 before comparing places, so places follow the
 * flat projection of expected_place.
 */
#include <gtest/gtest.h>

#include "engine/camera_state.h"
#include "layers/tests/layers_fixture.h"
#include "platform/os/browser.h"
#include "store/app_settings.h"
#include "store/http_client.h"

namespace {

using layers_test::fixture;

// Records link launches instead of running them, and restores the spawner after each test.
class point_layers : public fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        // The hook returns true, so the layer sees the launch succeed while opened_ keeps the
        // argument list for the test to read.
        set_process_spawner([this](const std::vector<std::string>& argv) {
            opened_.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        // The hook is cleared before the fixture is torn down, so the lambda that captures this
        // never outlives the test object.
        set_process_spawner(nullptr);
        fixture::TearDown();
    }
    // The only icon of the layer's list.
    static std::string only(const std::vector<std::string>& names) {
        EXPECT_EQ(names.size(), 1u);
        // A wrong count is already reported as a failure above; the empty string is returned for
        // an empty list so the caller never reads front() of an empty vector.
        return names.empty() ? std::string() : names.front();
    }
    // One entry per spawn call, in call order; the tests read back(), the last argument, as the
    // page that was opened.
    std::vector<std::vector<std::string>> opened_;
};

// Flat projection: x = 320 + 4 x longitude, y = 240 - 4 x latitude.
point expected_place(double latitude, double longitude) {
    // Example: latitude 12.5, longitude -30.25 gives x = 320 - 121 = 199 and y = 240 - 50 = 190;
    // lround rounds halves away from zero.
    return point(static_cast<int>(std::lround(320 + longitude * 4)),
                 static_cast<int>(std::lround(240 - latitude * 4)));
}

TEST_F(point_layers, quake_icons_sit_at_their_quakes_with_the_hover_text_and_page) {
    // Both rows go into the same feed. The newer and stronger quake comes first in feed_icons, as
    // the index checks below rely on.
    add_quake("usgs_m25", "M 5.1 - Near Coast", 2454164.5, 12.5, -30.25, 5.1);
    add_quake("usgs_m25", "older", 2454164.0, -20, 40, 2.0);
    quake::load_quakes(0, false);
    zoom_ = 1;
    const auto& names = quake::manager()->feed_icons("usgs_m25");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(place_of(names[0]), expected_place(12.5, -30.25));
    EXPECT_EQ(place_of(names[1]), expected_place(-20, 40));
    // The newer quake of higher magnitude gets the wider range.
    EXPECT_EQ(entry_range(names[0], icon_kind::earthquake), 1000);
    EXPECT_EQ(entry_range(names[1], icon_kind::earthquake), 70);
    auto* newest = dynamic_cast<quake_entry*>(entry_listener(names[0], icon_kind::earthquake));
    auto* older = dynamic_cast<quake_entry*>(entry_listener(names[1], icon_kind::earthquake));
    ASSERT_TRUE(newest && older);
    EXPECT_EQ(newest->frame(), 16);
    EXPECT_EQ(older->frame(), 5) << "magnitude class 1, fraction 1/2 (age class 1)";
    // The hover text holds the title with the depth in brackets on its first line and the HTTP
    // date of the quake on its second.
    EXPECT_EQ(newest->tooltip(), "M 5.1 - Near Coast (10 km)\nMon, 05 Mar 2007 00:00:00 GMT");
    // A click on the icon spawns one process whose last argument is the row's link.
    newest->on_mouse_down({});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].back(), "http://127.0.0.1/quakes/M 5.1 - Near Coast.html");
}

TEST_F(point_layers, feed_pages_open_only_through_the_safe_link_rule) {
    // None of these links may reach the spawner: a script scheme, a file scheme, a newline inside
    // the link, a leading dash and the empty string.
    const char* links[] = {"javascript:alert(1)", "file:///etc/passwd", "http://127.0.0.1/a\nb", "-x", ""};
    for (const char* link : links) {
        // The table is emptied for each link, so the load builds exactly one icon and only() finds
        // it.
        exec("delete from usgs_m25");
        exec(
            "insert into usgs_m25 (title, time, latitude, longitude, magnitude, depth, link) values "
            "('q', ?, 1, 1, 5, '1 km', ?)",
            now_, std::string(link));
        quake::load_quakes(0, false);
        entry_listener(only(quake::manager()->feed_icons("usgs_m25")), icon_kind::earthquake)
            ->on_mouse_down({});
        // The layer is unloaded before the next round, so the next load reads the table afresh
        // instead of keeping the previous instance.
        quake::unload_quakes();
    }
    EXPECT_TRUE(opened_.empty());
}

TEST_F(point_layers, volcano_pictures_ranges_and_hover_forms) {
    exec(
        "insert into countries (id, short_name, long_name) values ('IS', 'Iceland', 'Republic of Iceland'), "
        "('RE', 'R\xC3\xA9union', 'R\xC3\xA9union')");
    struct {
        const char* name;
        const char* location;
        const char* country;
        double age_days;
        const char* text;
        const char* picture;
    } cases[] = {
        // The load reads the clock again later than the fixture did: a quarter of an hour either side of the
        // active window's ends keeps these two at its ends however slow the machine is.
        {"Hekla", "South", "IS", -0.01, "Hekla\nSouth, Iceland", "volcano_active.tar"},
        {"Katla", "", "IS", 1824.99, "Katla\nIceland", "volcano_active.tar"},
        {"Old", "Ridge", "", 5000, "Old\nRidge", "volcano_dormant.tar"},
        {"Lone", "", "", 3000, "Lone", "volcano_dormant.tar"},
        {"Far", "Sea", "ZZ", 100, "Far\nSea, ZZ", "volcano_active.tar"},
        // The table's names are UTF-8; the tip draws its own code page.
        {"Fournaise", "R\xC3\xA9union Island", "RE", 200, "Fournaise\nR\xE9union Island, R\xE9union",
         "volcano_active.tar"},
    };
    // i gives each row its own coordinates, 10*i and 5*i; Katla, the second row, therefore lies at
    // latitude 10, longitude 5, as checked at the end.
    int i = 0;
    // The comma operator makes the exec call and ++i one statement of the loop body.
    for (const auto& c : cases)
        exec(
            "insert into volcanoes (name, location, country, latitude, longitude, last_activity, link) "
            "values "
            "(?, ?, ?, ?, ?, ?, 'http://127.0.0.1/v.html')",
            c.name, c.location, c.country, 10.0 * i, 5.0 * i, now_ - c.age_days),
            ++i;
    volcano::load_volcanoes(0);
    const auto& names = volcano::icon_names();
    ASSERT_EQ(names.size(), 6u);
    // Icons are looked up by their hover text, so the test does not depend on the order of
    // icon_names.
    std::map<std::string, std::string> texts;
    for (const auto& name : names) {
        const std::string text = entry_listener(name, icon_kind::volcano)->tooltip();
        texts[text] = name;
    }
    // The hover text leaves out an empty location or country: "Katla\nIceland" and "Lone" have no
    // comma. A country code missing from the countries table (ZZ) is shown as it stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(texts.count(c.text)) << c.text;
        const std::string& name = texts[c.text];
        const map_icon* icon = find_map_icon(name);
        ASSERT_NE(icon, nullptr);
        // fetched_ holds the requested image URLs. Rows up to 1824.99 days old ask for the active
        // picture and those 3000 or 5000 days old for the dormant one.
        EXPECT_NE(std::find(fetched_.begin(), fetched_.end(), default_image_prefix() + c.picture),
                  fetched_.end());
    }
    // The current volcano gets the widest range, and one nearly five years old a narrower one.
    EXPECT_EQ(entry_range(texts["Hekla\nSouth, Iceland"], icon_kind::volcano), 950);
    EXPECT_EQ(entry_range(texts["Katla\nIceland"], icon_kind::volcano), 140);
    EXPECT_EQ(entry_range(texts["Old\nRidge"], icon_kind::volcano), 20) << "the oldest of the table";
    zoom_ = 1;
    EXPECT_EQ(place_of(texts["Katla\nIceland"]), expected_place(10, 5));
}

TEST_F(point_layers, wildfire_markers_sit_where_the_fires_are_and_follow_the_show_rule) {
    struct {
        const char* title;
        double updated_days_ago, origin_days_ago;
        int perc, size;
        double latitude, longitude;
        bool shown;
    } cases[] = {
        {"North", 4, 20, 100, 0, 38.9, -60.6, true},
        {"South", 6, 10, 45, 5000, -33.7, 150.3 - 100, true},
        {"Out", 6, 10, 100, 100000, 1, 1, false},
        {"Old", 6, 13, 10, 100, 2, 2, false},
    };
    // Only North and South are expected among the markers; Out and Old, marked not shown, must be
    // left out by the load.
    for (const auto& c : cases)
        exec(
            "insert into wildfires (title, link, updated, origin, longitude, latitude, perc, size, "
            "personnel) "
            "values (?, 'http://127.0.0.1/w.html', ?, ?, ?, ?, ?, ?, 5)",
            c.title, now_ - c.updated_days_ago, now_ - c.origin_days_ago, c.longitude, c.latitude, c.perc,
            c.size);
    wildfire::load_wildfires(0);
    const auto& names = wildfire::instance()->marker_names();
    ASSERT_EQ(names.size(), 2u);
    std::map<std::string, std::string> by_title;
    for (const auto& n : names)
        by_title[entry_listener(n, icon_kind::wildfire)->tooltip().substr(0, 5)] = n;
    zoom_ = 1;
    EXPECT_EQ(place_of(by_title["North"]), expected_place(38.9, -60.6));
    // The South row was stored at longitude 150.3 - 100 = 50.3.
    EXPECT_EQ(place_of(by_title["South"]), expected_place(-33.7, 50.3));
    EXPECT_EQ(entry_range(by_title["North"], icon_kind::wildfire), 50);
    EXPECT_EQ(entry_range(by_title["South"], icon_kind::wildfire), 500);
    const std::string text = entry_listener(by_title["South"], icon_kind::wildfire)->tooltip();
    EXPECT_EQ(text.substr(0, text.find('\n')), "South (45%)");
    // The second line starts at the newline and holds "Updated:" and the HTTP date of the row's
    // updated time.
    EXPECT_EQ(text.substr(text.find('\n')), "\nUpdated: " + format_http_date(now_ - 6, true));
}

TEST_F(point_layers, one_iceberg_icon_at_the_latest_report_within_five_years) {
    const char* insert =
        "insert into icebergs (id, size, image_link, lat, lon, jtime) values (?, ?, ?, ?, ?, ?)";
    // A1 has two reports; only the one 10 days old should give an icon. C3's only report is 1826
    // days old and gives none.
    exec(insert, "A1", "30x10", "a1.jpg", -60.0, -40.0, now_ - 10);
    exec(insert, "A1", "30x10", "a1.jpg", -61.0, -41.0, now_ - 20);
    exec(insert, "B2", "8x3", "", -65.0, 20.0, now_ - 30);
    exec(insert, "C3", "5x2", "", -66.0, 25.0, now_ - 1826);
    show_icebergs = true;
    iceberg::load_icebergs();
    // Loading switches the iceberg overlay bit on and submits one update job.
    EXPECT_EQ(overlay_flags & iceberg::overlay_bit, iceberg::overlay_bit);
    ASSERT_EQ(jobs_.size(), 1u);
    const auto& names = iceberg::icon_names();
    ASSERT_EQ(names.size(), 2u) << "C3's latest report is 1826 days old";
    EXPECT_EQ(place_of(names[0]), expected_place(-60, -40)) << "the later report of A1";
    EXPECT_EQ(entry_range(names[0], icon_kind::iceberg), 950);
    EXPECT_EQ(entry_range(names[1], icon_kind::iceberg), 150);
    auto* a1 = entry_listener(names[0], icon_kind::iceberg);
    EXPECT_EQ(a1->tooltip(), "A1 size(km): 30x10\nUpdated: " + iceberg_date_text(now_ - 10));
    // A1 has an image link, so this click opens its picture.
    a1->on_mouse_down({});
    auto* b2 = entry_listener(names[1], icon_kind::iceberg);
    b2->on_hover(true);
    // B2 has an empty image link: hovering does not highlight it and its click opens nothing,
    // which leaves opened_ with A1's page alone.
    EXPECT_FALSE(b2->target()->highlighted()) << "no highlight without a picture";
    b2->on_mouse_down({});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].back(), "http://127.0.0.1/icebergs/a1.jpg");
    // The reload rebuilds and requests again.
    run_follow_ups();
    EXPECT_EQ(iceberg::icon_names().size(), 2u);
    EXPECT_EQ(jobs_.size(), 1u);
    iceberg::unload_icebergs();
    // Unloading clears the overlay bit and removes every map icon of the layer.
    EXPECT_EQ(overlay_flags & iceberg::overlay_bit, 0);
    EXPECT_TRUE(map_icons().empty());
}

TEST_F(point_layers, fires_switch_their_overlay_and_request_unforced_at_every_load) {
    overlay_flags = 0;
    std::vector<cursor_kind> cursors;
    // Every cursor change is recorded, so the calls of load and unload can be counted.
    set_cursor_hook([&](cursor_kind k) { cursors.push_back(k); });
    redraw_needed = false;
    fire::load_fires();
    EXPECT_EQ(overlay_flags & fire::overlay_bit, fire::overlay_bit);
    EXPECT_TRUE(redraw_needed);
    EXPECT_EQ(jobs_.size(), 1u);
    fire::unload_fires();
    EXPECT_EQ(overlay_flags & fire::overlay_bit, 0);
    fire::load_fires();
    // A load after an unload submits a new request again, so there are now two jobs.
    EXPECT_EQ(jobs_.size(), 2u);
    constexpr cursor_kind wait = cursor_kind::wait, arrow = cursor_kind::arrow;
    // Three wait/arrow pairs, one for each of load, unload and load; the final unload below comes
    // after this check.
    EXPECT_EQ(cursors, (std::vector<cursor_kind>{wait, arrow, wait, arrow, wait, arrow}));
    fire::unload_fires();
    set_cursor_hook(nullptr);
}

}  // namespace
