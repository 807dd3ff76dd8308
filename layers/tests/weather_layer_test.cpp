// The weather layer over a real database and sprite world: city icons and labels, the window's texts from
// a fixture forecast, the closest-forecast note, moving and closing the window, and forecast replies that
// race a second selection or fail.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

#include "foundation/julian.h"
#include "imaging/data_layer.h"
#include "imaging/panel.h"
#include "imaging/place_services.h"
#include "imaging/popup_corner.h"
#include "layers/buoy_popup.h"
#include "layers/forecast_data.h"
#include "layers/sun_times.h"
#include "layers/tests/weather_fixture.h"
#include "layers/wiring.h"
#include "platform/os/browser.h"

namespace {

using weather_test::fixture;

// c1 has an observation and a forecast point. c2 has neither, so its icon takes the nearest
// observation. c3 has a range of 0 and lies far from both.
class weather_layer_test : public fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        add_texts();
        add_city("c1", "Harbour Town", "--", 10, 20, 900);
        add_city("c2", "Hill Town", "HS", 12, 22, 400);
        add_city("c3", "Far Town", "--", -60, -150, 0);
        // Wind 0.9 is below 1 and reads "calm". Pressure 1013.25 reads "1013 hPa" or "29.92 inHg",
        // visibility 16.09 reads "16 km" or "10 mi", and sky 2 gives "Clear" and icon wx01.
        add_observation("c1", 20, 0.9, 10, 1013.25, 10, 16.09, 55, 2, 0);
        add_forecast_point("c1", 10, 20);
        // The point indexes are built from the rows above, so they must be loaded after the
        // inserts.
        weather::load_observation_points();
        weather::load_forecast_points();
        sun_direction = {1, 0, 0};  // the sun over longitude 0: c1 and c2 in daylight
    }
    // The buoy pop-up's background and title strip in the cache, so that the pop-up opens.
    void cache_buoy_popup_pictures() {
        // load_links has to run again to pick up the two new links. The 250 by 110 strips are the
        // least size buoy_box assumes further down.
        exec(
            "insert or replace into links (id, value) values ('buoy_wind', 'buoy_wind.tar'), "
            "('buoy_titlebar', "
            "'buoy_titlebar.tar')");
        load_links();
        weather_test::cache_strip("buoy_wind.tar", 1, 250, 110);
        weather_test::cache_strip("buoy_titlebar.tar", 2, 13, 110);
    }
    // Opens the window on a city as a click would.
    void select(const std::string& code, double latitude, double longitude) {
        // city_entry builds the place_match a click on the city would give, with the code and
        // coordinates.
        weather::select_city(city_entry(code, latitude, longitude));
    }
};

TEST_F(weather_layer_test, cities_with_a_range_get_an_icon_of_the_nearest_observation) {
    // Loading the layer creates the icons and fetches their pictures, so fetched_ can be checked
    // right after.
    weather::load_weather();
    ASSERT_NE(weather::instance(), nullptr);
    EXPECT_EQ(weather::icon_codes(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ(entry_range("c1", icon_kind::weather_city), 900);
    EXPECT_EQ(entry_range("c2", icon_kind::weather_city), 400);
    EXPECT_EQ(find_map_icon("c3"), nullptr);
    // Both take c1's clear sky by day (icon 1); by night c1 shows the clear night icon 13.
    EXPECT_NE(std::count(fetched_.begin(), fetched_.end(), default_image_prefix() + "weather/wx01.tar"), 0);
    sun_direction = {-1, 0, 0};
    // fetched_ is cleared so that only the rebuild's fetches are counted below.
    fetched_.clear();
    weather::create_city_icons();
    EXPECT_NE(std::count(fetched_.begin(), fetched_.end(), default_image_prefix() + "weather/wx13.tar"), 0);

    // A range change keeps the entry and its image; a range of 0 takes the entry away.
    sprite* before = entry_listener("c1", icon_kind::weather_city)->target();
    weather::add_city_icon({"c1", 10, 20, 300});
    EXPECT_EQ(entry_range("c1", icon_kind::weather_city), 300);
    EXPECT_EQ(entry_listener("c1", icon_kind::weather_city)->target(), before);
    weather::add_city_icon({"c1", 10, 20, 0});
    EXPECT_EQ(find_map_icon("c1"), nullptr);
    EXPECT_EQ(weather::icon_codes(), (std::vector<std::string>{"c2"}));

    weather::unload_weather();
    EXPECT_EQ(weather::instance(), nullptr);
    EXPECT_TRUE(weather::icon_codes().empty());
    EXPECT_EQ(find_map_icon("c2"), nullptr);
    // c1 is the only observation point, and it is still in cell 0 after the unload.
    EXPECT_EQ(weather::observation_points().cell(0).size(), 1u) << "the place indexes outlive the layer";
}

// A rebuild reads every city, observation and observation point once for all icons; each icon must come
// out as one added alone, which reads its own rows: same place, same label code, same image, same label.
TEST_F(weather_layer_test, a_rebuild_makes_each_icon_as_adding_it_alone_does) {
    // Labels then carry the time as well, so the comparison covers the longest label form.
    show_time = true;
    add_city("c4", "Southport", "--", -33.87, 151.21, 500);
    add_city("c5", "Fjordby", "--", 64.13, -21.93, 700);
    add_city("c6", "Lone Isle", "--", -47.1, 37.9, 1000);  // no observation within reach
    add_observation("c4", 24.6, 12, 200, 1009, 15, 10, 60, 1, 16);
    add_observation("c5", -3.2, 30, 350, 990, -6, 5, 80, 5, 0);
    weather::load_observation_points();
    // The labels and their observation codes as the application wires them.
    places().city_label = city_label;
    places().nearest_observation = [](double longitude, double latitude, double reach) {
        return nearest_observation_code(latitude, longitude, reach);
    };
    // The parts compared for each icon: its position, the code of the observation its label uses,
    // and the raw bytes of the label's first frame.
    struct made {
        double position[3];
        std::string label_code;
        std::vector<std::uint8_t> label;
    };
    // The bytes are copied as row_bytes times height from the first frame's pixmap. If an icon has
    // no label or no pixmap, label stays empty, which the check "alone.label not empty" catches.
    auto look = [](const std::string& code) {
        made m;
        const map_icon* icon = find_map_icon(code);
        EXPECT_NE(icon, nullptr) << code;
        if (!icon) return m;
        std::copy(std::begin(icon->position), std::end(icon->position), m.position);
        m.label_code = icon->label_code;
        const auto* pixels = icon->label ? icon->label->frames()->frame(0)->source()->pixmap() : nullptr;
        if (pixels)
            m.label.assign(pixels->pixels(), pixels->pixels() + pixels->row_bytes() * pixels->height());
        return m;
    };
    // The coordinates are floats here because add_city_icon is given them in this form. The same
    // values are inserted as doubles by add_city.
    const struct {
        const char* code;
        float latitude, longitude;
        int range;
    } cities[] = {{"c1", 10, 20, 900},
                  {"c2", 12, 22, 400},
                  {"c4", -33.87f, 151.21f, 500},
                  {"c5", 64.13f, -21.93f, 700},
                  {"c6", -47.1f, 37.9f, 1000}};

    // Each call returns the weather icon URLs fetched since the previous call and clears fetched_.
    // The two calls therefore compare the rebuild's fetches with those of the single adds.
    auto icon_images = [this] {
        std::vector<std::string> images;
        for (const auto& url : fetched_)
            if (url.find("weather/wx") != std::string::npos) images.push_back(url);
        fetched_.clear();
        return images;
    };
    fetched_.clear();
    weather::load_weather();
    std::map<std::string, made> rebuilt;
    for (const auto& c : cities)
        rebuilt[c.code] = look(c.code);
    const std::vector<std::string> rebuilt_images = icon_images();
    // All icons are removed before the single adds, so each add_city_icon makes its icon afresh
    // rather than updating the rebuilt one.
    weather::remove_city_icons();
    for (const auto& c : cities) {
        weather::add_city_icon({c.code, c.latitude, c.longitude, c.range});
        const made alone = look(c.code);
        const made& before = rebuilt[c.code];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(alone.position[i], before.position[i]) << c.code << " axis " << i;
        EXPECT_EQ(alone.label_code, before.label_code) << c.code;
        EXPECT_FALSE(alone.label.empty()) << c.code;
        EXPECT_EQ(alone.label, before.label) << c.code;
    }
    // The single adds must fetch the same pictures in the same order as the rebuild, one per city.
    // This includes c6, which has no observation in reach.
    EXPECT_EQ(icon_images(), rebuilt_images);
    EXPECT_EQ(rebuilt_images.size(), std::size(cities));
    EXPECT_EQ(rebuilt["c4"].label_code, "c4");
    // c4 has its own observation, so its label uses c4. c6 has none within reach, so its label
    // code is empty.
    EXPECT_EQ(rebuilt["c6"].label_code, "");
}

TEST_F(weather_layer_test, a_webcam_entry_keeps_the_city_icon_when_the_weather_goes) {
    // The webcam's drange of 900 becomes the range of the webcam entry on c1's icon.
    exec(
        "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'c1', 'Quay', "
        "'http://127.0.0.1/c.jpg', 'http://127.0.0.1/c.html', 900, 60)");
    weather::load_weather();
    webcams::load_webcams(0);
    // A weather range of 0 leaves c1's icon in place because the webcam entry still holds it. The
    // weather entry then reads -1.
    weather::add_city_icon({"c1", 10, 20, 0});
    ASSERT_NE(find_map_icon("c1"), nullptr);
    EXPECT_EQ(entry_range("c1", icon_kind::weather_city), -1);
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 900);
    // Removing every weather icon leaves the webcam's and takes the icons that held only the weather.
    weather::create_city_icons();
    EXPECT_EQ(entry_range("c1", icon_kind::weather_city), 900);
    // c2 had only a weather entry, so its whole icon goes. c1 keeps its icon with the webcam
    // entry.
    weather::remove_city_icons();
    ASSERT_NE(find_map_icon("c1"), nullptr);
    EXPECT_EQ(entry_range("c1", icon_kind::weather_city), -1);
    EXPECT_EQ(entry_range("c1", icon_kind::webcam_city), 900);
    EXPECT_EQ(find_map_icon("c2"), nullptr);
    EXPECT_TRUE(weather::icon_codes().empty());
}

TEST_F(weather_layer_test, labels_show_name_time_and_temperature_by_the_settings) {
    // c9 has no city_settings row and sits next to c1, so its label takes c1's 20C. Its name is
    // stored as UTF-8.
    exec(
        "insert into cities (ccode, name, state, country, latitude, longitude, zoneid) values ('c9', ?, "
        "'--', "
        "'HT', 10.1, 20.1, 7)",
        std::string("Z\xc3\xbcrich"));
    const struct {
        const char* code;
        bool time, temp, metric;
        const char* pattern;
    } table[] = {
        {"c1", false, true, true, "Harbour Town 20C"},
        {"c1", false, true, false, "Harbour Town 68F"},
        {"c1", false, false, true, "Harbour Town"},
        {"c1", true, true, true, "Harbour Town\n\\d\\d:\\d\\d 20C"},
        {"c1", true, false, false, "Harbour Town\n\\d{1,2}:\\d\\d [ap]m"},
        {"c9", false, true, true, "Z\xfcrich 20C"},
        {"c3", false, true, true, "Far Town"},  // no observation point in reach: no temperature
    };
    for (const auto& row : table) {
        show_time = row.time;
        show_temp = row.temp;
        metric = row.metric;
        std::string text;
        double latitude = 0, longitude = 0;
        ASSERT_TRUE(city_label(row.code, "", text, latitude, longitude)) << row.pattern;
        EXPECT_TRUE(std::regex_match(text, std::regex(row.pattern))) << text;
    }
    std::string text;
    double latitude = 0, longitude = 0;
    // With "c1" as the second argument, the call still succeeds and reports c2's own coordinates.
    EXPECT_TRUE(city_label("c2", "c1", text, latitude, longitude));
    EXPECT_EQ(latitude, 12);
    EXPECT_EQ(longitude, 22);
    EXPECT_FALSE(city_label("nowhere", "", text, latitude, longitude));
    // The local time is that of the city's zone (2 hours east of UTC).
    show_time = true;
    show_temp = false;
    metric = true;
    // The call is bracketed by two readings of the clock, so a minute that turns during it still
    // matches one of them.
    const double before = julian_now();
    ASSERT_TRUE(city_label("c1", "", text, latitude, longitude));
    const double after = julian_now();
    // The time line is the part after the newline; show_temp is off, so nothing follows it.
    const std::string shown = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(shown == format_clock_time(before + 2.0 / 24, false, true) ||
                shown == format_clock_time(after + 2.0 / 24, false, true))
        << shown;
}

TEST_F(weather_layer_test, the_window_draws_every_field_of_a_fixture_forecast) {
    // Seven days with the same temperatures; only the fourth (d == 3) has precip 9 and reads
    // "Rain".
    for (int d = 0; d < 7; ++d)
        add_forecast_day("c1", d + 1, d + 1, 20, 10, 2, d == 3 ? 9 : 0);
    const struct {
        bool metric;
        const char *pressure, *wind, *visibility, *temperature, *dew, *forecast;
    } table[] = {
        {true, "Pressure 1013 hPa", "Wind calm", "Vis 16 km", "Temp 20 C", "Dew 10 C", "20/10"},
        {false, "Pressure 29.92 inHg", "Wind calm", "Vis 10 mi", "Temp 68 F", "Dew 50 F", "68/50"},
    };
    const double now = julian_now();
    for (const auto& row : table) {
        metric = row.metric;
        const observation o = read_observation("c1");
        // body_texts is called directly with the observation and the forecasts, without a window,
        // so each unit row lays out the texts afresh.
        const auto texts = body_texts("c1", o, read_forecasts("c1"), now);
        auto at = [&](int x, int y) {
            for (const auto& t : texts)
                if (t.area.left == x && t.area.top == y) return t.text;
            return std::string("(none)");
        };
        EXPECT_EQ(at(5, 4), "Harbour Town") << "a state of \"--\" shows the name alone";
        EXPECT_EQ(at(5, 41), "Harbourland");
        EXPECT_EQ(at(278, 46), "Clear");
        EXPECT_EQ(at(70, 29), row.pressure);
        EXPECT_EQ(at(70, 17), row.wind);
        EXPECT_EQ(at(70, 41), row.visibility);
        EXPECT_EQ(at(175, 17), row.temperature);
        EXPECT_EQ(at(175, 29), "Humidity 55%");
        EXPECT_EQ(at(175, 41), row.dew);
        // The clock in the title shows the current time in the city's zone, 2 hours ahead.
        EXPECT_EQ(at(230, 4), format_clock_time(now + 2.0 / 24, false, row.metric));
        double rise = 0, set = 0;
        sun_times("c1", rise, set);
        EXPECT_EQ(at(70, 53), "Sunrise " + format_clock_time(rise, false, row.metric));
        EXPECT_EQ(at(175, 53), "Sunset " + format_clock_time(set, false, row.metric));
        for (int i = 0; i < 7; ++i) {
            // The day slots are 46 pixels apart from x = 3, so the seventh sits at 279. 20/10 in
            // Celsius reads 68/50 in Fahrenheit.
            EXPECT_EQ(at(3 + 46 * i, 105), row.forecast);
            EXPECT_EQ(at(3 + 46 * i, 70), day_name_text(i));
            EXPECT_EQ(at(3 + 46 * i, 115), i == 3 ? "Rain" : "Clear");
        }
    }
    // A state is shown after the name; a city missing from the table has no name and no sun times.
    metric = true;
    // With no observation and no forecasts, the first text is still the name, followed by ", " and
    // the state.
    EXPECT_EQ(body_texts("c2", {}, {}, now).at(0).text, "Hill Town, HS");
    observation o = read_observation("c1");
    // For a code missing from the cities table, no name is drawn, so the first text is the sky
    // text. The sun times end the list as "--".
    const auto texts = body_texts("gone", o, {}, now);
    EXPECT_EQ(texts.front().text, "Clear");
    EXPECT_EQ(texts.back().text, "Sunset --");
    EXPECT_EQ(texts[texts.size() - 2].text, "Sunrise --");
}

TEST_F(weather_layer_test, wind_of_a_kilometre_an_hour_reads_its_speed_and_direction) {
    const struct {
        double speed;
        int direction;
        const char* line;
    } table[] = {{0.9, 10, "Wind calm"}, {1.0, 11, "Wind 1 km/h NNE"}, {25.5, 349, "Wind 25 km/h NNW"}};
    for (const auto& row : table) {
        observation o = read_observation("c1");
        o.wind_speed = static_cast<float>(row.speed);
        o.wind_dir = row.direction;
        const auto texts = body_texts("c1", o, {}, julian_now());
        bool found = false;
        for (const auto& t : texts)
            if (t.area.left == 70 && t.area.top == 17) found = t.text == row.line;
        EXPECT_TRUE(found) << row.line;
    }
}

TEST_F(weather_layer_test, day_names_and_texts_of_the_tables) {
    const struct {
        int index;
        const char* name;
    } days[] = {{0, "Sun"}, {6, "Sat"}, {-1, ""}, {7, ""}};
    for (const auto& d : days)
        EXPECT_EQ(day_name_text(d.index), d.name) << d.index;
    EXPECT_EQ(forecast_short_text(9, 2), "Rain");
    EXPECT_EQ(forecast_full_text(0, 2), "Clear skies");
    // No fcst_text row has sky 99, so the text is empty.
    EXPECT_EQ(forecast_short_text(0, 99), "");
}

TEST_F(weather_layer_test, a_forecast_from_another_city_shows_the_closest_forecast_note_for_ten_seconds) {
    add_forecast_day("c1", 1, 2, 20, 10, 2, 0);
    const place_match own = city_entry("c1", 10, 20);
    // The forecast's own city gets no note.
    EXPECT_EQ(closest_forecast_note(own, "c1"), "");
    const place_match hill = city_entry("c2", 12, 22);
    // Expected distance: the angle between c1 at 10°N 20°E and c2's place vector, with y as the
    // polar axis. The vector is built with k rounded through float. The angle is multiplied by
    // 3963.19 miles; the note shows it truncated, as miles × 1.61 in km.
    const double k = static_cast<float>(3.14159265358979323846 / 180.0);
    const double dot = std::cos(10 * k) * std::cos(20 * k) * hill.x + std::sin(10 * k) * hill.y +
                       std::cos(10 * k) * std::sin(20 * k) * hill.z;
    const double miles = std::acos(dot) * 3963.19;
    EXPECT_EQ(closest_forecast_note(hill, "c1"),
              "Closest forecast: Harbour Town (" + std::to_string(static_cast<int>(miles * 1.61)) + " km)");
    metric = false;
    EXPECT_EQ(closest_forecast_note(hill, "c1"),
              "Closest forecast: Harbour Town (" + std::to_string(static_cast<int>(miles)) + " mi)");
    // An unknown forecast code gives no note, whatever the distance.
    EXPECT_EQ(closest_forecast_note(hill, "nowhere"), "");

    // In the window: the note shows with the forecast and hides itself after 10 s.
    metric = true;
    weather::load_weather();
    select("c2", 12, 22);
    ASSERT_NE(body(), nullptr);
    // The forecasts of c1 are loaded while c2 is selected, so the note appears.
    weather::instance()->load_forecasts("c1");
    EXPECT_TRUE(body()->note()->visible());
    EXPECT_EQ(body()->note_text().rfind("Closest forecast: Harbour Town (", 0), 0u);
    // At 9.5 s the note is still shown. After 10.5 s it has hidden itself and its timer is no
    // longer armed.
    advance(9.5);
    EXPECT_TRUE(body()->note()->visible());
    advance(1.0);
    EXPECT_FALSE(body()->note()->visible());
    EXPECT_FALSE(body()->note_timer_armed());
}

TEST_F(weather_layer_test, selecting_opens_the_window_with_observation_and_asks_for_the_forecast) {
    select("c1", 10, 20);
    // select_city does nothing while the layer is unloaded.
    EXPECT_EQ(window(), nullptr) << "nothing happens while the layer is unloaded";
    weather::load_weather();
    select("c1", 10, 20);
    ASSERT_NE(body(), nullptr);
    EXPECT_TRUE(window()->is_open());
    EXPECT_EQ(body()->current().ccode, "c1");
    EXPECT_EQ(drawn_at(5, 4), "Harbour Town");
    EXPECT_EQ(drawn_at(70, 29), "Pressure 1013 hPa");
    // Jobs are dropped with no server, so the request gets a number but no reply arrives. The
    // forecast list stays empty and every day icon stays hidden.
    EXPECT_GT(weather::instance()->forecast_request(), 0u) << "a forecast is asked for";
    EXPECT_TRUE(body()->forecasts().empty());
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(body()->day_icon(i)->visible());
    // The window's pieces sit at the remembered position.
    EXPECT_EQ(window()->title_strip()->position(), fcst_window_pos);
    // The body sits 13 pixels right of the strip, the strip's width, and the close button 2 pixels
    // in from the strip's corner.
    EXPECT_EQ(body()->body_image()->position(), fcst_window_pos + point(13, 0));
    EXPECT_EQ(window()->close_button()->position(), fcst_window_pos + point(2, 2));
    EXPECT_EQ(body()->body_image()->size(), point(340, 140));
    // Switching the units redraws the open window in the new units.
    metric = false;
    // A change of units takes both calls here: the observation update and then the rebuild of the
    // window.
    weather::update_city_observation();
    weather::rebuild_city_window();
    EXPECT_EQ(drawn_at(70, 29), "Pressure 29.92 inHg");
}

TEST_F(weather_layer_test, the_body_draws_itself_again_at_every_full_minute) {
    weather::load_weather();
    select("c1", 10, 20);
    ASSERT_EQ(drawn_at(175, 17), "Temp 20 C");
    // The text is changed and reloaded, yet the window keeps its old drawing until the next full
    // minute. Advancing 61 seconds is sure to pass one.
    exec("update lang_text set value='Air' where id='fcst:temp'");
    load_language_texts("eng");
    EXPECT_EQ(drawn_at(175, 17), "Temp 20 C") << "nothing redraws before the minute is full";
    advance(61);
    EXPECT_EQ(drawn_at(175, 17), "Air 20 C");
}

TEST_F(weather_layer_test, only_the_reply_of_the_last_selection_reaches_the_window) {
    add_forecast_point("c2", 12, 22);
    add_forecast_day("c1", 1, 1, 20, 10, 2, 0);
    add_forecast_day("c2", 1, 2, 30, 25, 2, 0);
    add_forecast_day("c2", 2, 3, 31, 26, 2, 0);
    weather::load_forecast_points();
    weather::load_weather();
    select("c1", 10, 20);
    // Each selection asks anew, and the two requests must differ for the replies to be told apart.
    const std::uint64_t first = weather::instance()->forecast_request();
    select("c2", 12, 22);
    const std::uint64_t second = weather::instance()->forecast_request();
    ASSERT_NE(first, second);
    progress_listener listener;
    // The second reply first, then the first one late: the window keeps the second city's rows.
    forecast_ready_job("c2", second).run(listener);
    ASSERT_EQ(body()->forecasts().size(), 2u);
    forecast_ready_job("c1", first).run(listener);
    ASSERT_EQ(body()->forecasts().size(), 2u);
    EXPECT_EQ(body()->forecasts()[0].ccode, "c2");
    EXPECT_EQ(drawn_at(3, 105), "30/25");
    EXPECT_TRUE(body()->day_icon(1)->visible());
    // Two rows show slots 0 and 1; slot 2 has no row and stays hidden.
    EXPECT_FALSE(body()->day_icon(2)->visible()) << "slots without a row stay hidden";

    // A third selection: the form is empty until its reply, never showing the rows of the city before.
    select("c1", 10, 20);
    EXPECT_TRUE(body()->forecasts().empty());
    EXPECT_FALSE(body()->day_icon(0)->visible());
    forecast_ready_job("c2", second).run(listener);
    EXPECT_TRUE(body()->forecasts().empty());
    // A reply without a forecast stored nothing: the rows kept for the point are shown.
    forecast_ready_job("c1", weather::instance()->forecast_request()).run(listener);
    ASSERT_EQ(body()->forecasts().size(), 1u);
    EXPECT_EQ(body()->forecasts()[0].ccode, "c1");
    EXPECT_EQ(drawn_at(3, 105), "20/10");
    EXPECT_TRUE(body()->day_icon(0)->visible());

    // A city without a forecast point in reach drops the pending reply and shows no forecast.
    weather::instance()->load_forecasts("c1");
    ASSERT_FALSE(body()->forecasts().empty());
    const std::uint64_t pending = weather::instance()->forecast_request();
    add_city("c4", "Lone Town", "--", -10, 120, 100);
    // c4 has no forecast point in reach, so the list empties and the pending reply of c1 is
    // dropped.
    select("c4", -10, 120);
    EXPECT_TRUE(body()->forecasts().empty());
    forecast_ready_job("c1", pending).run(listener);
    EXPECT_TRUE(body()->forecasts().empty());
}

TEST_F(weather_layer_test, dragging_moves_the_window_and_the_release_keeps_it_in_view) {
    weather::load_weather();
    select("c1", 10, 20);
    ASSERT_NE(window(), nullptr);
    image_sprite* strip = window()->title_strip();
    const point start = strip->position();
    const point body_start = body()->body_image()->position();
    // The grab at (3, 3) inside the strip is kept while dragging, so a drag to (103, 53) moves the
    // strip by exactly (100, 50). The body and the remembered position follow.
    strip->mouse_down(start + point(3, 3));
    strip->mouse_drag(start + point(103, 53));
    EXPECT_EQ(strip->position(), start + point(100, 50));
    EXPECT_EQ(body()->body_image()->position(), body_start + point(100, 50));
    EXPECT_EQ(fcst_window_pos, start + point(100, 50));
    // After a drag far past the right edge, the release puts the strip's x at 640 − 60 in the
    // 640-wide view.
    strip->mouse_drag(start + point(2003, 53));
    strip->mouse_up(start + point(2003, 53));
    EXPECT_EQ(strip->position().x, 640 - 60);
    EXPECT_EQ(fcst_window_pos, strip->position());
    EXPECT_EQ(body()->body_image()->position(), strip->position() + point(13, 0));
    EXPECT_EQ(window()->close_button()->position(), strip->position() + point(2, 2));

    // A smaller view pulls the window inside, 20 pixels from its edges.
    window()->view_resized({400, 300}, {640, 480});
    EXPECT_EQ(fcst_window_pos, point(380, strip->position().y));
    EXPECT_EQ(strip->position(), fcst_window_pos);
}

// The view tells the window of its new size: a window left beyond the smaller view's right or bottom edge
// comes back to 20 pixels inside it, all of it, shown; one inside stays where it is, and one wholly inside
// the old view stays wholly inside the new one.
TEST_F(weather_layer_test, a_smaller_view_pulls_the_window_back_over_both_edges) {
    struct resize_case {
        const char* what;
        point at;
        point new_size;
        point expected;
        bool to_corner = false;  // wholly inside before: wholly inside after, in the smaller view's corner
    };
    // Each expected position keeps 20 pixels to the new edge: 300 − 20 = 280 for y and 400 − 20 =
    // 380 for x. In the last case the expected position is worked out from the window's size
    // further down.
    const resize_case cases[] = {
        {"below the new bottom edge", {100, 400}, {640, 300}, {100, 280}},
        {"beyond the new right edge", {560, 100}, {400, 480}, {380, 100}},
        {"beyond both", {580, 420}, {400, 300}, {380, 280}},
        {"inside the smaller view", {20, 20}, {400, 300}, {20, 20}},
        {"wholly inside, past the smaller view: wholly inside it", {250, 250}, {400, 300}, {}, true},
    };
    for (const resize_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view and the remembered position are reset for each case, and the window is opened
        // anew. Each case unloads the layer at its end.
        world_.reset_params(nullptr, {640, 480}, 16);
        fcst_window_pos = {20, 20};
        weather::load_weather();
        select("c1", 10, 20);
        ASSERT_NE(window(), nullptr);
        // Dropped there: a window opens wholly inside the view, a drag may leave it partly outside.
        image_sprite* strip = window()->title_strip();
        strip->mouse_down({20, 20});
        strip->mouse_drag(c.at);
        strip->mouse_up(c.at);
        ASSERT_EQ(fcst_window_pos, c.at);
        // Every sprite's position is kept, to check that each moves by the same amount as the
        // strip.
        std::vector<std::pair<sprite*, point>> before;
        for (sprite* s : window()->drag_listener()->sprites())
            before.emplace_back(s, s->position());
        ASSERT_EQ(before.size(), 11u + 2u) << "the body's eleven sprites, the title strip and the button";
        const std::vector<sprite*> frame{window()->title_strip(), window()->close_button(),
                                         body()->body_image()};
        // The strip, the close button and the body are hidden before the resize. The test expects
        // them shown again after it.
        for (sprite* s : frame)
            s->set_visible(false);

        // The window's size is known only now: the whole window ends at the smaller view's corner.
        const point size = extent_of(window()->drag_listener()->sprites(), c.at, rect()).size();
        const point expected = c.to_corner ? c.new_size - size : c.expected;
        // The case must start wholly inside the 640 by 480 view; otherwise it would test the edge
        // pull instead.
        ASSERT_TRUE(!c.to_corner || (c.at.x + size.x <= 640 && c.at.y + size.y <= 480))
            << "the case's window starts wholly inside";
        // Resetting the view's size alone makes the window move; no call on the window is needed.
        world_.reset_params(nullptr, c.new_size, 16);
        EXPECT_EQ(fcst_window_pos, expected);
        EXPECT_EQ(window()->title_strip()->position(), expected);
        EXPECT_EQ(window()->close_button()->position(), expected + point(2, 2));
        EXPECT_EQ(body()->body_image()->position(), expected + point(13, 0));
        for (const auto& [s, was] : before)
            EXPECT_EQ(s->position(), was + (expected - c.at)) << "every sprite moves with the window";
        for (sprite* s : frame)
            EXPECT_TRUE(s->visible());
        weather::unload_weather();
    }
}

// A view shrunk to a sliver pulls the window far from where it stood; once the view has its size again the
// window stands where it was opened or dropped, and the next window opens there.
TEST_F(weather_layer_test, the_window_is_back_in_its_place_when_the_view_grows_again_after_a_small_view) {
    const struct {
        const char* what;
        point opened_at, dropped_at;
    } cases[] = {
        {"opened in the upper middle", {270, 16}, {270, 16}},
        {"opened in the lower right", {280, 250}, {280, 250}},
        {"opened in the upper left, dropped in the middle", {20, 20}, {200, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world_.reset_params(nullptr, {640, 480}, 16);
        fcst_window_pos = c.opened_at;
        weather::load_weather();
        select("c1", 10, 20);
        ASSERT_NE(window(), nullptr);
        image_sprite* strip = window()->title_strip();
        if (c.dropped_at != c.opened_at) {
            strip->mouse_down(c.opened_at);
            strip->mouse_drag(c.dropped_at);
            strip->mouse_up(c.dropped_at);
        }
        ASSERT_EQ(strip->position(), c.dropped_at);
        // The view shrinks through several sizes, down to 160 by 90, and then returns to 640 by
        // 480. The window must end where it was dropped, not where the smallest view pushed it.
        for (const point view : {point{420, 330}, point{160, 90}, point{300, 200}, point{640, 480}})
            world_.reset_params(nullptr, view, 16);
        EXPECT_EQ(strip->position(), c.dropped_at);
        EXPECT_EQ(fcst_window_pos, c.dropped_at);
        EXPECT_EQ(body()->body_image()->position(), c.dropped_at + point(13, 0));
        weather::unload_weather();
    }
}

// The tool bar lies in front of the pop-ups: a window the program opens or pulls inside a smaller view goes
// beside it, wherever the user put the bar, instead of under it; one opened where a smaller view ends comes
// wholly inside it.
TEST_F(weather_layer_test, the_window_opens_and_is_pulled_clear_of_the_tool_bar) {
    const struct {
        const char* what;
        point view, bar_at, window_at, smaller_view;
    } cases[] = {
        {"opened under a bar in the upper right", {700, 500}, {587, 5}, {410, 16}, {}},
        {"pulled under a bar in the upper left", {1022, 743}, {5, 5}, {300, 16}, {460, 360}},
        {"opened past the right edge of a small view", {520, 345}, {5, 5}, {410, 16}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world_.reset_params(nullptr, c.view, 16);
        // The bar is made with new and deleted at the end of each case. A 108 by 96 box marked
        // keep-clear makes world_.keep_clear_area() cover it.
        auto* bar = new sprite(&world_);
        bar->set_image(rounded_box({108, 96}, {}, {0, 0, 0xFFFF}));
        bar->set_position(c.bar_at);
        bar->set_keep_clear(true);
        fcst_window_pos = c.window_at;
        weather::load_weather();
        select("c1", 10, 20);
        ASSERT_NE(window(), nullptr);
        // For the case with a smaller view, the window must first be clear of the bar where it
        // opened. The smaller view then pulls it.
        if (c.smaller_view != point()) {
            ASSERT_EQ(fcst_window_pos, c.window_at) << "clear of the bar in the large view";
            world_.reset_params(nullptr, c.smaller_view, 16);
        }
        const point view = world_.size();
        const rect keep = world_.keep_clear_area();
        const rect r = extent_of(window()->drag_listener()->sprites(), fcst_window_pos, rect());
        // extent_of gives the window's area relative to its position; it is shifted into view
        // coordinates here.
        const rect e(r.left + fcst_window_pos.x, r.top + fcst_window_pos.y, r.right + fcst_window_pos.x,
                     r.bottom + fcst_window_pos.y);
        // The window must end up beside the bar on some side and wholly inside the view, with the
        // strip still at the remembered position.
        EXPECT_TRUE(e.right <= keep.left || e.left >= keep.right || e.bottom <= keep.top ||
                    e.top >= keep.bottom)
            << e.left << "," << e.top << " to " << e.right << "," << e.bottom;
        EXPECT_TRUE(e.left >= 0 && e.top >= 0 && e.right <= view.x && e.bottom <= view.y)
            << e.left << "," << e.top << " to " << e.right << "," << e.bottom;
        EXPECT_EQ(window()->title_strip()->position(), fcst_window_pos);
        weather::unload_weather();
        delete bar;
    }
}

TEST_F(weather_layer_test, the_close_button_closes_after_the_press_and_the_next_selection_reopens) {
    fcst_window_pos = {900, -5};
    weather::load_weather();
    select("c1", 10, 20);
    ASSERT_NE(window(), nullptr);
    // Asked for at (900, −5), the window opens at 640 minus its width, with y at 1.
    EXPECT_EQ(fcst_window_pos, point(640 - forecast_layout::window_size.x, 1))
        << "the window opens wholly inside the view";
    window()->close_button()->mouse_down(fcst_window_pos + point(4, 4));
    // The press hides the body at once. The window itself goes only once the loop runs idle.
    ASSERT_NE(window(), nullptr) << "the press is still being handled";
    EXPECT_FALSE(body()->body_image()->visible());
    loop_.run_until_idle();
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(weather::instance()->close_button(), nullptr);
    select("c2", 12, 22);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(drawn_at(5, 4), "Hill Town, HS");
    // Unloading the layer takes the window with it.
    weather::unload_weather();
    EXPECT_EQ(weather::instance(), nullptr);
    // rebuild_city_window runs with no instance loaded; the test passes only if it returns.
    weather::rebuild_city_window();
}

// The city weather window and the buoy pop-up first open where they overlap: whichever the user opened last
// is drawn in front (a lower layer is drawn nearer), and the one left open comes forward when the other goes.
TEST_F(weather_layer_test, the_pop_up_opened_last_is_drawn_in_front_of_the_other) {
    cache_buoy_popup_pictures();
    exec("insert or replace into links (id, value) values ('wind_tbar_btn', 'wind_tbar_btn.tar')");
    load_links();
    weather_test::cache_strip("wind_tbar_btn.tar", 1, 9, 9);
    weather::load_weather();
    // Only sprites whose pictures have come are counted. Those without frames have no layer worth
    // comparing yet.
    auto layers_of = [](const std::vector<sprite*>& sprites) {
        std::vector<int> layers;
        for (const sprite* s : sprites)
            if (s->frames() && s->frames()->count() > 0) layers.push_back(s->layer());
        return layers;
    };
    auto weather_layers = [&] {
        std::vector<sprite*> all = body()->sprites();
        // The note is left out of the weather window's layers.
        all.erase(std::remove(all.begin(), all.end(), body()->note()), all.end());
        all.push_back(window()->title_strip());
        return layers_of(all);
    };
    auto buoy_layers = [&] { return layers_of(buoy::popup_instance()->collected_sprites()); };
    // A lower layer is drawn nearer, so front lies in front when all its layers are below all of
    // back's.
    auto in_front = [](const std::vector<int>& front, const std::vector<int>& back) {
        return !front.empty() && !back.empty() &&
               *std::max_element(front.begin(), front.end()) < *std::min_element(back.begin(), back.end());
    };
    // Pictures come through the loop, so it is run until each pop-up has at least two pictured
    // sprites, or 50 times at most.
    auto pictures_came = [&] {
        for (int i = 0; i < 50; ++i) {
            if (weather_layers().size() >= 2 && buoy_layers().size() >= 2) return true;
            loop_.run_until_idle();
        }
        return false;
    };

    select("c1", 10, 20);
    buoy::show_popup("nobody");
    ASSERT_TRUE(pictures_came());
    EXPECT_TRUE(in_front(buoy_layers(), weather_layers())) << "the buoy pop-up, opened last";
    select("c2", 12, 22);
    EXPECT_TRUE(in_front(weather_layers(), buoy_layers())) << "the weather window, asked for again";
    buoy::show_popup("nobody");
    EXPECT_TRUE(in_front(buoy_layers(), weather_layers())) << "the buoy pop-up, asked for again";
    buoy::refresh_popup();
    // A refresh of the buoy data leaves the order as it was.
    EXPECT_TRUE(in_front(buoy_layers(), weather_layers())) << "new data bring nothing forward";
    // Escape closes the one in front first.
    const place_services view = view_place_services();
    // close_city_window closes only the pop-up in front, one per call.
    EXPECT_TRUE(view.close_city_window());
    EXPECT_EQ(buoy::popup_instance(), nullptr) << "the buoy pop-up, in front, went first";
    ASSERT_NE(window(), nullptr);
    buoy::show_popup("nobody");
    select("c2", 12, 22);
    EXPECT_TRUE(view.close_city_window());
    EXPECT_EQ(window(), nullptr) << "the weather window, in front, went first";
    ASSERT_NE(buoy::popup_instance(), nullptr);
    select("c1", 10, 20);
    buoy::close_popup();
    const std::vector<int> left = weather_layers();
    // With the buoy pop-up gone, every layer of the weather window is below 400.
    EXPECT_LT(*std::max_element(left.begin(), left.end()), 400) << "in front of the progress bar again";
    weather::unload_weather();
}

// The city weather window and the buoy pop-up keep their remembered places where those overlap: the one
// opened later goes beside the other, whichever it is, and a view that shrank and grew leaves them apart.
TEST_F(weather_layer_test, the_weather_window_and_the_buoy_pop_up_open_apart_and_stay_apart) {
    cache_buoy_popup_pictures();
    weather::load_weather();
    // The extent is the sprites' area, given at least the least size, shifted to the pop-up's
    // position.
    const auto extent = [](const std::vector<sprite*>& sprites, point at, point least) {
        return extent_of(sprites, at, rect(0, 0, least.x, least.y)).offset(at);
    };
    const auto weather_box = [&] {
        return extent(window()->drag_listener()->sprites(), fcst_window_pos, forecast_layout::window_size);
    };
    const auto buoy_box = [&] {
        buoy_popup* p = buoy::popup_instance();
        return extent(p->collected_sprites(), p->title_strip->base_position(), {13 + 250, 110});
    };
    const auto text = [](const rect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    const auto apart = [&](const char* when) {
        SCOPED_TRACE(when);
        // The loop runs 20 times so that pictures and moves settle before the boxes are compared.
        for (int i = 0; i < 20; ++i)
            loop_.run_until_idle();
        const rect a = weather_box(), b = buoy_box();
        const point view = world_.size();
        EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
            << text(a) << " and " << text(b);
        for (const rect& e : {a, b})
            EXPECT_TRUE(e.left >= 0 && e.top >= 0 && e.right <= view.x && e.bottom <= view.y) << text(e);
    };
    const struct {
        const char* what;
        bool weather_first;
    } cases[] = {{"the weather window first", true}, {"the buoy pop-up first", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world_.reset_params(nullptr, {1022, 743}, 16);
        fcst_window_pos = {410, 16};
        // The two remembered places overlap, so whichever opens later has to go beside the other.
        bobs_window_pos = {410, 100};
        if (c.weather_first) select("c1", 10, 20);
        buoy::show_popup("nobody");
        if (!c.weather_first) select("c1", 10, 20);
        ASSERT_NE(window(), nullptr);
        ASSERT_NE(buoy::popup_instance(), nullptr);
        apart("opened");
        // Only the one opened first is sure of its remembered place.
        EXPECT_EQ(c.weather_first ? fcst_window_pos : bobs_window_pos, point(410, c.weather_first ? 16 : 100))
            << "the one opened first keeps its place";
        world_.reset_params(nullptr, {460, 360}, 16);
        apart("in a small view");
        world_.reset_params(nullptr, {1022, 743}, 16);
        apart("grown again");
        buoy::close_popup();
        // The weather window is still open, so the Escape must find something to close.
        EXPECT_TRUE(view_place_services().close_city_window());
    }
    weather::unload_weather();
}

// The webcam list panel is drawn in front of the weather window and the buoy pop-up whichever of them the
// user opened last, so Escape closes it first, as its close button does; the other two then go in their own
// order. A list its close button is already taking away is not closed again.
TEST_F(weather_layer_test, escape_closes_the_webcam_list_in_front_of_the_pop_ups_first) {
    cache_buoy_popup_pictures();
    // Two webcams on c1, so the city's list has two entries.
    for (const char* wcode : {"wa", "wb"})
        exec(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, 'c1', ?, "
            "'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', 500, 60)",
            wcode, std::string("Quay ") + wcode);
    weather::load_weather();
    const place_services view = view_place_services();
    auto pop_ups = [&] {
        select("c1", 10, 20);
        buoy::show_popup("nobody");
    };
    const struct {
        const char* order;
        std::function<void()> open;
    } orders[] = {
        {"the list opened last",
         [&] {
             pop_ups();
             webcams::show_city_list("c1");
         }},
        {"the list opened first",
         [&] {
             webcams::show_city_list("c1");
             pop_ups();
         }},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.order);
        o.open();
        loop_.run_until_idle();
        ASSERT_NE(webcams::list_panel(), nullptr);
        ASSERT_NE(buoy::popup_instance(), nullptr);
        ASSERT_NE(window(), nullptr);
        // The order is the same in both cases: the list first, then the buoy pop-up opened after
        // the weather window, then the weather window. A fourth call finds nothing and returns
        // false.
        EXPECT_TRUE(view.close_city_window());
        EXPECT_EQ(webcams::list_panel(), nullptr) << "the list, drawn in front, went first";
        ASSERT_NE(buoy::popup_instance(), nullptr);
        ASSERT_NE(window(), nullptr);
        EXPECT_TRUE(view.close_city_window());
        EXPECT_EQ(buoy::popup_instance(), nullptr) << "then the buoy pop-up, opened after the weather window";
        ASSERT_NE(window(), nullptr);
        EXPECT_TRUE(view.close_city_window());
        EXPECT_EQ(window(), nullptr);
        EXPECT_FALSE(view.close_city_window()) << "nothing left to close";
    }
    webcams::show_city_list("c1");
    loop_.run_until_idle();
    ASSERT_NE(webcams::list_panel(), nullptr);
    // The press starts the close, but the panel remains until the loop runs idle. In that time
    // Escape must not take it again and returns false.
    webcams::list_panel()->close_button()->mouse_down(wcmenu_window_pos + point(4, 4));
    EXPECT_FALSE(view.close_city_window()) << "the list its close button closed is on its way already";
    loop_.run_until_idle();
    EXPECT_EQ(webcams::list_panel(), nullptr);
    weather::unload_weather();
}

// The view's Escape closes the window as its close button does. A switch of units draws an open window again
// in the new units, and leaves a window closed either way closed until the next selection.
TEST_F(weather_layer_test, escape_closes_the_window_and_a_switch_of_units_never_opens_it_again) {
    const place_services services = weather::places_known();
    // With no layer, and then with no city selected, there is nothing to close.
    EXPECT_FALSE(services.close_city_window()) << "no layer, no window";
    weather::load_weather();
    EXPECT_FALSE(services.close_city_window()) << "no city selected yet";
    const struct {
        const char* how;
        std::function<void()> close;
    } ways[] = {
        {"Escape", [&] { EXPECT_TRUE(services.close_city_window()); }},
        {"close button",
         [&] {
             window()->close_button()->mouse_down(fcst_window_pos + point(4, 4));
             loop_.run_until_idle();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        metric = true;
        select("c1", 10, 20);
        ASSERT_NE(body(), nullptr);
        metric = false;
        // The units change while the window is open, so the window is drawn again in imperial
        // units.
        weather::layer().units_changed();
        EXPECT_EQ(drawn_at(70, 29), "Pressure 29.92 inHg") << "the open window follows the units";
        way.close();
        EXPECT_EQ(window(), nullptr);
        EXPECT_EQ(weather::instance()->close_button(), nullptr);
        EXPECT_FALSE(services.close_city_window()) << "nothing left to close";
        // Switches to both metric and imperial after the close must leave the window closed.
        for (const bool units : {true, false}) {
            metric = units;
            weather::layer().units_changed();
            EXPECT_EQ(window(), nullptr)
                << "the switch to " << (units ? "metric" : "imperial") << " units opened the closed window";
        }
        // A new selection opens the window again, this time on c2, and the Escape at the end of
        // the loop closes it.
        select("c2", 12, 22);
        ASSERT_NE(window(), nullptr) << "the next selection opens it";
        EXPECT_EQ(drawn_at(5, 4), "Hill Town, HS");
        EXPECT_TRUE(services.close_city_window());
    }
}

TEST_F(weather_layer_test, the_flag_links_to_the_country_page_and_icons_explain_themselves) {
    weather::load_weather();
    select("c1", 10, 20);
    ASSERT_NE(body(), nullptr);
    // flags/HT.tar comes from flag_icon_fmt with the country code.
    EXPECT_NE(std::count(fetched_.begin(), fetched_.end(), default_image_prefix() + "flags/HT.tar"), 0);
    EXPECT_EQ(body()->flag()->tooltip(), "Country facts");
    std::vector<std::string> opened;
    // The spawner records the command line instead of starting a browser. It is reset before the
    // checks, so a failing assertion cannot leave it set.
    set_process_spawner([&](const std::vector<std::string>& argv) {
        opened = argv;
        return true;
    });
    body()->flag()->mouse_down(body()->flag()->position());
    set_process_spawner({});
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "http://127.0.0.1/factbook/ht.html")
        << "the country's page, its code in lower case";
    // The current icon's tooltip is the full text for sky 2, and its picture is wx01.
    EXPECT_EQ(body()->current_icon()->tooltip(), "Clear skies");
    EXPECT_NE(std::count(fetched_.begin(), fetched_.end(), default_image_prefix() + "weather/wx01.tar"), 0);
}

}  // namespace
