// The forecast window and the buoy pop-up as a user of the sample server meets them: its cities, weather,
// forecasts, buoys, English texts and pictures, drawn by the real sprites; and the words the sea-temperature
// legend takes from its texts. Every text must stand out from
// the artwork under it, show whole where it has the room, never be drawn over another, and no picture of the
// window may cover one. The composed windows are kept as PNGs beside the build (also three times enlarged).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "imaging/control_colours.h"
#include "imaging/image_cache.h"
#include "imaging/title_bar.h"
#include "layers/history_panels.h"
#include "layers/tests/sample_site_fixture.h"
#include "layers/weather_points.h"
#include "layers/webcam_layer.h"
#include "platform/media/text_probe.h"
#include "store/links.h"
#include "store/ui_text.h"
#include "test_support/text_legibility.h"

namespace {

using test_support::check_legibility;
using test_support::describe;

media::pixel_rect pixels_of(const rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

media::pixel_rect sprite_box(const sprite& s) {
    return {s.position().x, s.position().y, s.position().x + s.size().x, s.position().y + s.size().y};
}

media::pixel_rect moved(media::pixel_rect r, point by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

std::string text_of(const media::pixel_rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

class sample_art_windows : public sample_site_layers::fixture {
  protected:
    sample_art_windows() { view_ = {800, 600}; }

    // The composed view around the window, as it is and three times enlarged for a closer look.
    void keep_picture(const std::string& name, const rect& around) {
        world_.idle();
        const offscreen_image& layer = *world_.sprite_layer();
        for (int scale : {1, 3}) {
            offscreen_image out;
            const point size = around.size();
            out.create_blank({size.x * scale, size.y * scale}, 24, {0, 0, 0});
            media::copy_pixels(*layer.pixmap(), *out.pixmap(), pixels_of(around),
                               {0, 0, size.x * scale, size.y * scale});
            const std::string suffix = scale == 1 ? "" : "_x3";
            EXPECT_TRUE(out.export_file(std::string(MIROVANTA_BINARY_DIR) + "/" + name + suffix + ".png"));
        }
    }

    // The first city of the country (by code) with an observation and a forecast point in reach, shown in
    // the window with its served forecast; its code, or empty.
    std::string show_city_of(const std::string& country) {
        db::statement s(db::get_connection());
        s.prepare(
            "select c.ccode, c.latitude, c.longitude from cities as c, observations as o where "
            "c.ccode=o.ccode and c.country=? order by c.ccode",
            std::make_tuple(country));
        std::string code;
        double latitude = 0, longitude = 0;
        while (s.fetch(std::tie(code, latitude, longitude))) {
            const place_match point = nearest_point(weather::forecast_points(), latitude, longitude, 3000000);
            if (point.empty() || !store_served_forecast(point.code_text())) continue;
            weather::select_city(city_entry(code, latitude, longitude));
            weather::instance()->load_forecasts(point.code_text());
            return code;
        }
        return {};
    }
};

// What a drawn text shows: whole when its ink lies inside its box, else the part inside.
bool whole(const media::drawn_text& t) {
    return t.ink.left >= t.box.left && t.ink.right <= t.box.right;
}

TEST_F(sample_art_windows, the_forecast_window_shows_every_text_on_the_served_artwork) {
    weather::load_observation_points();
    weather::load_forecast_points();
    weather::load_weather();
    struct city_case {
        const char* country;
        bool metric_units;
        std::vector<std::string> country_lines;  // the country's name, broken where its row has no room
    };
    const city_case cases[] = {
        {"PG", true, {"Papua New", "Guinea"}},
        {"US", false, {"U.S.A."}},
    };
    for (const city_case& c : cases) {
        SCOPED_TRACE(c.country);
        metric = c.metric_units;
        fcst_window_pos = {20, 20};
        const std::string code = show_city_of(c.country);
        ASSERT_FALSE(code.empty()) << "the sample data have no weather city there";
        weather_window_body* shown = body();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->forecasts().size(), 7u);
        ASSERT_FALSE(shown->current().ccode.empty());

        const auto seen = check_legibility([&]() -> const media::pixel_buffer& {
            shown->redraw();
            return *shown->body_image()->frames()->frame(0)->source()->pixmap();
        });
        EXPECT_TRUE(seen.faults.empty()) << describe(seen);

        // Every text of the window is drawn whole: both names, the ten condition lines, three per day.
        const std::vector<body_text>& texts = shown->drawn();
        EXPECT_EQ(texts.size(), 1u + c.country_lines.size() + 10u + 21u);
        std::set<std::string> days;
        for (const body_text& t : texts) {
            auto drawn = std::find_if(seen.texts.begin(), seen.texts.end(),
                                      [&](const media::drawn_text& d) { return d.text == t.text; });
            if (t.text.empty()) continue;
            ASSERT_NE(drawn, seen.texts.end()) << t.text << " is not drawn";
            EXPECT_TRUE(whole(*drawn))
                << t.text << ": ink " << text_of(drawn->ink) << " in the box " << text_of(drawn->box);
            if (t.area.top == 70) days.insert(t.text);
        }
        EXPECT_EQ(days, (std::set<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
        std::vector<std::string> country_lines;
        for (const body_text& t : texts)
            if (t.area.left == 5 && t.area.top >= 41) country_lines.push_back(t.text);
        EXPECT_EQ(country_lines, c.country_lines);

        // No two boxes share a pixel: a text cut to its box never reaches its neighbour.
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_TRUE(pixels_of(texts[i].area).intersect(pixels_of(texts[j].area)).empty())
                    << texts[i].text << " and " << texts[j].text;

        keep_picture(std::string("forecast_window_sample_") + c.country,
                     rect(fcst_window_pos.x - 4, fcst_window_pos.y - 4, fcst_window_pos.x + 360,
                          fcst_window_pos.y + 150));
    }
}

TEST_F(sample_art_windows, every_countrys_name_shows_whole_in_the_forecast_window) {
    // A city of each country the sample data hold, and the lines its name takes in the window's body beside
    // the condition lines of an observation.
    db::statement s(db::get_connection());
    s.prepare(
        "select k.short_name, min(c.ccode) from countries as k, cities as c where c.country=k.id group by "
        "k.id order by k.id");
    text_style line(1, 8, text_black, anchor_left);
    int countries = 0;
    std::string cut;
    for (std::string name, code; s.fetch(std::tie(name, code));) {
        ++countries;
        observation current;
        current.ccode = code;
        std::string shown;
        for (const body_text& t : body_texts(code, current, {}, julian_now())) {
            if (t.area.left != 5 || t.area.top < 41) continue;
            shown += (shown.empty() ? "" : " ") + t.text;
            if (line.measure(t.text).x > t.area.right - t.area.left)
                cut += "\n  \"" + t.text + "\" is " + std::to_string(line.measure(t.text).x) +
                       " pixels wide in a box of " + std::to_string(t.area.right - t.area.left);
        }
        EXPECT_EQ(shown, utf8_to_cp1252(name)) << "the lines of the name leave a word out";
    }
    EXPECT_GT(countries, 100);
    EXPECT_TRUE(cut.empty()) << "country names cut short by their boxes:" << cut;
}

// The sea-temperature legend's unit line as the served texts make it, its word and the unit apart.
TEST_F(sample_art_windows, the_sea_temperature_legend_keeps_its_word_apart_from_the_unit) {
    const struct {
        const char* language;
        bool metric_units;
        const char* line;
    } cases[] = {{"eng", false, "Temperature °F"},
                 {"eng", true, "Temperature °C"},
                 {"deu", false, "Temperatur °F"},
                 {"deu", true, "Temperatur °C"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.metric_units ? ", metric" : ", imperial"));
        std::istringstream texts(data_->documents().at(std::string("lang_") + c.language + ".xml"));
        ASSERT_TRUE(import_lang_text(c.language, texts));
        load_language_texts(c.language);
        metric = c.metric_units;
        media::text_probe probe;
        sst_panel legend;
        ASSERT_NE(legend.legend_sprite(), nullptr) << "the served legend is in the file cache";
        // The unit line is drawn in the rectangle from 36 down, the heading above it and the frame's date
        // (none here) between.
        std::string unit_line = "(none)";
        for (const media::drawn_text& t : probe.seen())
            if (t.box.top > 30 && t.box.top < 48) unit_line = t.text;
        EXPECT_EQ(unit_line, utf8_to_cp1252(c.line));
    }
    load_language_texts("eng");
}

TEST_F(sample_art_windows, the_buoy_popup_shows_its_photo_beside_every_observation_line) {
    // A buoy without a photo of its own shows the served stand-in.
    exec("update buoys set image='' where id=(select min(id) from buoys)");
    db::statement s(db::get_connection());
    s.prepare("select id from buoys order by id");
    std::vector<std::string> ids;
    for (std::string id; s.fetch(std::tie(id));)
        ids.push_back(id);
    ASSERT_GE(ids.size(), 2u);
    for (const bool metric_units : {false, true})
        for (const std::string& id : ids) {
            SCOPED_TRACE(id + (metric_units ? ", metric" : ", imperial"));
            metric = metric_units;
            bobs_window_pos = {20, 200};
            buoy::show_popup(id);
            buoy_popup* popup = buoy::popup_instance();
            ASSERT_TRUE(popup && popup->body);
            buoy_popup_body& body = *popup->body;

            const auto seen = check_legibility([&]() -> const media::pixel_buffer& {
                body.fill(id);
                return *body.background->frames()->frame(0)->source()->pixmap();
            });
            EXPECT_TRUE(seen.faults.empty()) << describe(seen);
            ASSERT_EQ(seen.texts.size(), 9u) << describe(seen);
            for (const auto& t : seen.texts)
                EXPECT_TRUE(whole(t))
                    << t.text << ": ink " << text_of(t.ink) << " in the box " << text_of(t.box);

            // The photo has arrived, lies inside the pop-up's artwork and covers neither a line nor the
            // buoy's name.
            ASSERT_GT(body.photo->size().x, 0);
            const media::pixel_rect photo = sprite_box(*body.photo);
            const point origin = body.background->position();
            const media::pixel_rect artwork = sprite_box(*body.background);
            EXPECT_EQ(photo.intersect(artwork), photo)
                << "the photo " << text_of(photo) << " leaves the pop-up " << text_of(artwork);
            for (const auto& t : seen.texts)
                EXPECT_TRUE(photo.intersect(moved(t.ink, origin)).empty())
                    << "the photo covers " << t.text << " at " << text_of(moved(t.ink, origin));
            EXPECT_TRUE(photo.intersect(sprite_box(*body.title_link)).empty())
                << "the photo covers the buoy's name";

            if (id == ids.front() || id == ids.back())
                keep_picture("buoy_popup_sample_" + id + (metric_units ? "_metric" : "_imperial"),
                             rect(bobs_window_pos.x - 4, bobs_window_pos.y - 4, bobs_window_pos.x + 270,
                                  bobs_window_pos.y + 116));
        }
}

}  // namespace

// A panel's title ("Settings") is drawn in bold black on the served title strip, and must read there.
TEST_F(sample_art_windows, a_panels_title_reads_on_the_served_title_strip) {
    title_bar bar("Settings", {100, 14}, true);
    const std::shared_ptr<frame_list> pieces = image_cache_lookup(image_url("wind_titlebar"));
    ASSERT_TRUE(pieces) << "the served strip has not come";
    const auto seen = check_legibility([&]() -> const media::pixel_buffer& {
        bar.set_frames(pieces);
        return *bar.frames()->frame(0)->source()->pixmap();
    });
    ASSERT_EQ(seen.texts.size(), 1u) << describe(seen);
    EXPECT_TRUE(seen.faults.empty()) << describe(seen);
}

// A city's webcam list with titles shorter than the city's name: the name reads whole on the served title
// strip, right of the close button and inside the panel.
TEST_F(sample_art_windows, a_webcam_lists_city_name_reads_whole_beside_the_close_button) {
    std::string ccode, name;
    {
        db::statement s(db::get_connection());
        s.prepare("select ccode, name from cities where length(name) >= 9 order by ccode");
        ASSERT_TRUE(s.fetch(std::tie(ccode, name))) << "the sample data have no city with a long name";
    }
    for (const char* title : {"Pier", "Dam"})
        exec(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, ?, ?, "
            "'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', 500, 60)",
            std::string("w") + title, ccode, title);
    wcmenu_window_pos = {20, 20};
    webcams::show_city_list(ccode);
    loop_.run_until_idle();
    webcam_list_panel* list = webcams::list_panel();
    ASSERT_NE(list, nullptr);
    auto* bar = dynamic_cast<title_bar*>(list->title());
    ASSERT_NE(bar, nullptr);
    const std::shared_ptr<frame_list> pieces = image_cache_lookup(image_url("wind_titlebar"));
    ASSERT_TRUE(pieces) << "the served strip has not come";
    const auto seen = check_legibility([&]() -> const media::pixel_buffer& {
        bar->set_frames(pieces);
        return *bar->frames()->frame(0)->source()->pixmap();
    });
    ASSERT_EQ(seen.texts.size(), 1u) << describe(seen);
    EXPECT_TRUE(seen.faults.empty()) << describe(seen);
    const media::drawn_text& title = seen.texts.front();
    EXPECT_EQ(title.text, name);
    const media::pixel_rect button = moved(sprite_box(*list->close_button()), point() - bar->position());
    ASSERT_FALSE(button.empty()) << "the button's picture has not come";
    EXPECT_GT(title.ink.left, button.right)
        << name << ": ink " << text_of(title.ink) << ", button " << text_of(button);
    EXPECT_LT(title.ink.right, bar->size().x) << name << ": ink " << text_of(title.ink);
    const rect around = bar->bounds().join(list->sprites()[2]->bounds());
    keep_picture("webcam_list_sample",
                 rect(around.left - 4, around.top - 4, around.right + 4, around.bottom + 4));
    webcams::unload_webcams();
}
