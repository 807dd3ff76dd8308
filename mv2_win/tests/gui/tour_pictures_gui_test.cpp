// The tour of what the program draws itself, in this process over the sprite world of a view the size of
// the real one, with the sample server's own artwork, links and English texts: the forecast window's body,
// a buoy's pop-up, the earthquake, storm, cloud and sea-temperature legends, a way-point label over desert,
// and a legend opened where the user put the tool bar. Each picture is drawn twice, with and without its
// texts: every text must stand out 3:1 from what lies under it as the view shows it (whatever lies in front
// of the picture included), keep within its box and off every other text; a picture a layer loads must be
// there; a pop-up's parts stay within it; a legend keeps clear of the tool bar. Each picture is kept in the
// gallery of build/tour.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/waypoint_markers.h"
#include "foundation/progress_listener.h"
#include "imaging/data_layer.h"
#include "imaging/image_cache.h"
#include "imaging/progress_bar_sprite.h"
#include "imaging/tool_bar.h"
#include "layers/history_panels.h"
#include "layers/quake_layer.h"
#include "layers/sun_times.h"
#include "layers/tests/ocean_fixture.h"
#include "layers/tests/weather_fixture.h"
#include "layers/wiring.h"
#include "platform/media/image_codec.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/data/ui_texts.h"
#include "store/time_zones.h"
#include "test_support/text_legibility.h"
#include "tour_gallery.h"

namespace {

using namespace gui_test;

constexpr const char* area = "5 pictures the program draws";

// The sample data of one fixed moment, made once for the test.
const sample::sample_data& sample_set() {
    static const sample::sample_data data([] {
        sample::sample_options o;
        o.base_url = "http://127.0.0.1:1/";
        o.now = 1781527296;
        return o;
    }());
    return data;
}

// The picture as a screenshot for the gallery.
bool empty(const rect& r);

screenshot shot_of(const media::pixel_buffer& p, const rect& area_in = {}) {
    rect r = empty(area_in) ? rect(0, 0, p.width(), p.height()) : area_in;
    r = rect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, p.width()),
             std::min(r.bottom, p.height()));
    screenshot s;
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const media::rgb_color c = p.get_pixel(x, y);
            s.pixels.push_back(
                static_cast<unsigned>((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8)));
        }
    return s;
}

// Pixels of the picture off its most common colour: a flat fill has none.
int off_fill(const media::pixel_buffer& p) {
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const auto c = p.get_pixel(x, y);
            ++counts[{c.red >> 10, c.green >> 10, c.blue >> 10}];
        }
    int most = 0;
    for (const auto& [c, n] : counts)
        most = std::max(most, n);
    return p.width() * p.height() - most;
}

rect rect_of(const sprite* s) {
    const point at = s->position() + s->offset();
    return rect(at.x, at.y, at.x + s->size().x, at.y + s->size().y);
}

bool empty(const rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
bool contains(const rect& outer, const rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
bool intersects(const rect& a, const rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
rect grown(const rect& r, int by) {
    return rect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

// Pixels of the screenshot off its most common colour.
int off_fill(const screenshot& shot) {
    std::map<unsigned, int> counts;
    for (const unsigned c : shot.pixels)
        ++counts[c];
    int most = 0;
    for (const auto& [c, n] : counts)
        most = std::max(most, n);
    return static_cast<int>(shot.pixels.size()) - most;
}

// Pixels of the picture in the artwork's transparent colour, pure green: the view never shows one.
int key_green_pixels(const screenshot& shot) {
    return static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), [](unsigned c) {
        return (c >> 16) < 0x10 && ((c >> 8) & 0xFF) >= 0xF0 && (c & 0xFF) < 0x10;
    }));
}

// Pixels of the picture near the colour (8 bits a channel).
int pixels_near(const media::pixel_buffer& p, int r, int g, int b) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const media::rgb_color c = p.get_pixel(x, y);
            n += std::abs((c.red >> 8) - r) <= 12 && std::abs((c.green >> 8) - g) <= 12 &&
                 std::abs((c.blue >> 8) - b) <= 12;
        }
    return n;
}

// What the sample weather icon shows, by its artwork's colours: "rain" (drops), "cloud" (a cloud and no
// drops) or "clear" (sun or moon alone); empty while it has no picture.
std::string weather_icon_shows(const image_sprite* icon) {
    if (!icon->frames() || icon->frames()->count() == 0) return {};
    const auto picture = icon->frames()->frame(0)->to_offscreen(0);
    if (!picture || picture->empty()) return {};
    const media::pixel_buffer& p = *picture->pixmap();
    if (pixels_near(p, 80, 150, 255) >= 5) return "rain";
    if (pixels_near(p, 235, 235, 240) + pixels_near(p, 150, 150, 165) >= 15) return "cloud";
    return "clear";
}

class tour_pictures : public weather_test::fixture {
  protected:
    tour_pictures() { view_ = {1022, 722}; }

    void SetUp() override {
        weather_test::fixture::SetUp();
        const auto& data = sample_set();
        // The server's links, artwork and English texts, as the program has them after its first start.
        for (const auto& [id, value] : data.links())
            exec("insert or replace into links (id, value) values (?, ?)", id, value);
        exec("insert or replace into links (id, value) values ('buoy_link', 'http://127.0.0.1/buoys/')");
        reset_links();
        load_links();
        for (const auto& r : data.stored())
            if (r.type.empty()) {
                std::istringstream in(r.body);
                file_cache_put(db::get_connection(), image_prefix() + r.id, 2460000.0, in);
            }
        exec("delete from lang_text");
        for (const auto& language : sample::ui_languages())
            if (language.code == "eng")
                for (const auto& [id, value] : language.texts)
                    exec("insert or replace into lang_text (lang, id, value) values ('eng', ?, ?)", id,
                         value);
        load_links();
        load_language_texts("eng");
        // Space behind the sprites.
        world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), {0, 0, 0});
        metric = false;
        show_temp = true;
    }
    void TearDown() override {
        buoy::unload_buoys();
        weather_test::fixture::TearDown();
    }

    // Lets the image cache hand over what it has and the world compose.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            advance(0.1);
            world_.idle();
        }
    }

    // The sprite's own picture (the one its texts were drawn into) overwritten by what the view shows
    // there: the picture composed over what lies behind it, under what lies in front of it.
    const media::pixel_buffer& as_shown(const sprite* s) {
        world_.invalidate();
        world_.idle();
        offscreen_image* own_image = s->frames()->frame(s->current_frame())->source();
        media::pixel_buffer& own = *own_image->pixmap();
        const media::pixel_buffer& composed = *world_.sprite_layer()->pixmap();
        const point at = s->position() + s->offset();
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                if (at.x + x >= 0 && at.y + y >= 0 && at.x + x < composed.width() &&
                    at.y + y < composed.height())
                    own.set_pixel(x, y, composed.get_pixel(at.x + x, at.y + y));
        return own;
    }

    // The legibility checks of a picture, recorded with the picture as the view shows it.
    void check_texts(tour_record& r, const test_support::legibility& l, std::size_t at_least) {
        r.check(l.texts.size() >= at_least, "its texts are drawn",
                std::to_string(l.texts.size()) + " texts seen, " + std::to_string(at_least) + " expected");
        std::string faint, placed;
        for (const auto& f : l.faults)
            (f.find("stands out") != std::string::npos ? faint : placed) += (faint.empty() ? "" : "; ") + f;
        r.check(faint.empty(), "every text stands out 3:1 from what lies under it", faint);
        r.check(placed.empty(), "no text runs past its picture or over another text", placed);
        std::string short_ones;
        for (const auto& c : l.cut)
            short_ones += (short_ones.empty() ? "" : "; ") + c;
        r.check(short_ones.empty(), "every text shows whole, none cut short by its box", short_ones);
        // Two texts on one line keep a gap between what each shows of itself: the columns where its glyphs
        // cover pixels within its box.
        auto shown = [](const media::drawn_text& t) {
            const auto cut = t.ink.intersect(t.box);
            media::pixel_rect covered{cut.right, cut.bottom, cut.left, cut.top};
            for (int y = cut.top; y < cut.bottom; ++y)
                for (int x = cut.left; x < cut.right; ++x)
                    if (t.coverage_at(x, y) >= 64) {
                        covered.left = std::min(covered.left, x);
                        covered.right = std::max(covered.right, x + 1);
                        covered.top = std::min(covered.top, y);
                        covered.bottom = std::max(covered.bottom, y + 1);
                    }
            return covered;
        };
        std::string touching;
        for (std::size_t i = 0; i < l.texts.size(); ++i)
            for (std::size_t j = 0; j < l.texts.size(); ++j) {
                if (i == j || l.texts[i].text == l.texts[j].text) continue;
                const auto a = shown(l.texts[i]), b = shown(l.texts[j]);
                if (a.empty() || b.empty()) continue;
                const bool same_line = a.top < b.bottom && b.top < a.bottom;
                if (same_line && a.right <= b.left && b.left - a.right < 3)
                    touching += (touching.empty() ? "\"" : "; \"") + l.texts[i].text + "\" runs into \"" +
                                l.texts[j].text + "\"";
            }
        r.check(touching.empty(), "texts on one line keep apart", touching);
        r.note(test_support::describe(l));
    }
    void keep(tour_record& r, const rect& where) {
        world_.invalidate();
        world_.idle();
        r.save(shot_of(*world_.sprite_layer()->pixmap(), where));
    }
};

TEST_F(tour_pictures, what_the_program_draws_stands_out_and_keeps_its_place) {
    forget_tour_area(area);
    int order = 0;

    // The forecast window's body for a city whose country has a long name, in the time zone the server's
    // tables give the city.
    {
        const auto& places = sample_set().places();
        const auto moresby =
            std::find_if(places.cities.begin(), places.cities.end(),
                         [](const sample::city_record& c) { return c.name == "Port Moresby"; });
        ASSERT_NE(moresby, places.cities.end()) << "the sample data hold no Port Moresby";
        const auto zone = std::find_if(places.zones.begin(), places.zones.end(),
                                       [&](const sample::zone_record& z) { return z.zid == moresby->zone; });
        ASSERT_NE(zone, places.zones.end()) << "the sample data give Port Moresby no time zone";
        exec("insert or replace into time_zone (zid, zcode, ztitle, zoffset) values (?, ?, ?, ?)", zone->zid,
             zone->code, zone->title, zone->offset);
        load_time_zones(julian_now());
        // The country by the code the server's tables give it, whose flag the server has.
        exec(
            "insert into countries (id, short_name, long_name) values (?, 'Papua New Guinea', "
            "'Papua New Guinea')",
            moresby->country);
        exec(
            "insert into cities (ccode, name, state, country, latitude, longitude, zoneid) values ('pg1', "
            "'Port Moresby', '--', ?, ?, ?, ?)",
            moresby->country, moresby->lat, moresby->lon, zone->zid);
        add_texts();
        // No precipitation is code 0, as the server's observations and forecasts give it.
        add_observation("pg1", 31, 19, 135, 1008, 24, 16, 74, 2, 0);
        std::vector<forecast_day> days;
        // The days from today on, by their UTC date as the server gives them (0 Sunday: a Julian day begins
        // at noon, and day 0 was a Monday).
        const int today = static_cast<int>(std::floor(julian_now() + 1.5)) % 7;
        for (int d = 0; d < 7; ++d) {
            forecast_day f;
            f.ccode = "pg1";
            f.day_sequence = d + 1;
            f.day_of_week = (today + d) % 7 + 1;
            f.high_temp = static_cast<float>(33 - d);
            f.low_temp = 24;
            f.sky_desc = 2;
            f.precip_desc = d % 2 ? 9 : 0;
            days.push_back(f);
        }
        weather_window_body body(fcst_window_pos + forecast_layout::body_offset);
        place_match city;
        std::snprintf(city.code, sizeof city.code, "pg1");
        body.set_place(city);
        settle();
        observation current;
        current = read_observation("pg1");
        body.set_observation(current);
        body.set_forecasts(days);
        settle();
        tour_record r(area, ++order, "City weather and forecast window, its picture");

        const bool there = body.body_image()->frames() && body.body_image()->frames()->count() > 0;
        r.check(there, "its picture is there");
        if (there) {
            const auto l = test_support::check_legibility([&]() -> const media::pixel_buffer& {
                body.redraw();
                return as_shown(body.body_image());
            });
            check_texts(r, l, 10);
        }
        // The local time and the sun times on the city's own clock; a minute that turns during the drawing
        // gives either minute.
        const double before = julian_now();
        body.redraw();
        const double after = julian_now();
        std::string clock, sunrise, sunset;
        for (const body_text& t : body.drawn()) {
            if (t.area.left == 230 && t.area.top == 4) clock = t.text;
            if (t.text.rfind(ui_text("fcst:srise") + " ", 0) == 0) sunrise = t.text;
            if (t.text.rfind(ui_text("fcst:sset") + " ", 0) == 0) sunset = t.text;
        }
        std::string expected_clock, expected_rise, expected_set;
        bool on_its_clock = false;
        for (const double at : {before, after}) {
            expected_clock = format_clock_time(at + zone->offset / 24, false, metric);
            double rise = 0, set = 0;
            sun_times_at(moresby->lat, moresby->lon, zone->offset, at, rise, set);
            expected_rise = ui_text("fcst:srise") + " " + format_clock_time(rise, false, metric);
            expected_set = ui_text("fcst:sset") + " " + format_clock_time(set, false, metric);
            on_its_clock = on_its_clock ||
                           (clock == expected_clock && sunrise == expected_rise && sunset == expected_set);
        }
        r.check(on_its_clock,
                "its local time, sunrise and sunset are on the clock of the city's zone (UTC " +
                    std::to_string(zone->offset).substr(0, 5) + " h)",
                "shows \"" + clock + "\", \"" + sunrise + "\", \"" + sunset + "\" where that clock gives \"" +
                    expected_clock + "\", \"" + expected_rise + "\", \"" + expected_set + "\"");
        // Each weather icon shows what the text under it says.
        std::string disagree;
        const auto icon_against = [&](const image_sprite* icon, int text_x, int text_y) {
            std::string text;
            for (const body_text& t : body.drawn())
                if (t.area.left == text_x && t.area.top == text_y) text = t.text;
            const std::string shows = weather_icon_shows(icon);
            const std::string wanted = text == "Clear" ? "clear" : text == "Rain" ? "rain" : "";
            if (wanted.empty() || shows != wanted)
                disagree += (disagree.empty() ? "" : "; ") + std::string("an icon showing ") +
                            (shows.empty() ? "nothing" : shows) + " over \"" + text + "\"";
        };
        icon_against(body.current_icon(), forecast_layout::conditions_column, 46);
        for (int d = 0; d < 7; ++d)
            icon_against(body.day_icon(d), 3 + 46 * d, 115);
        r.check(disagree.empty(), "every weather icon shows the condition its text names", disagree);
        const image_sprite* flag = body.flag();
        r.check(flag->visible() && flag->frames() && flag->frames()->count() > 0 && flag->size().x > 10,
                "the country's flag is there beside its name",
                "the flag sprite has " + std::to_string(flag->size().x) + " x " +
                    std::to_string(flag->size().y) + " pixels");
        keep(r, grown(rect_of(body.body_image()), 16));
    }

    // A buoy's pop-up with its photo.
    {
        // The first sample buoy as the server lists it, so that its title and photo belong together.
        ASSERT_FALSE(sample_set().sites().buoys.empty()) << "the sample data hold no buoy";
        const sample::buoy_site& buoy = sample_set().sites().buoys.front();
        const std::string& id = buoy.id;
        exec("insert into buoys (id, title, image, lat, lon) values (?, ?, ?, ?, ?)", id, buoy.title,
             id + ".jpg", buoy.lat, buoy.lon);
        exec(
            "insert into buoy_obs (id, jtime, wd, wspd, gst, wvht, baro, atmp, wtmp, dewp, vis) values (?, "
            "?, 200, "
            "7.5, 9.1, 2.1, 1012.5, 26.5, 27.1, 22.4, 9.5)",
            id, julian_now() - 0.05);
        buoy_popup_body popup(&world_, bobs_window_pos + point(14, 0));
        settle();
        popup.fill(id);
        settle();
        tour_record r(area, ++order, "Buoy pop-up, its picture");
        const bool there = popup.background->frames() && popup.background->frames()->count() > 0 &&
                           popup.photo->frames() && popup.photo->frames()->count() > 0;
        r.check(there, "its picture and the buoy's photo are there");
        if (there) {
            const rect whole = rect_of(popup.background), photo = rect_of(popup.photo);
            std::string beyond;
            if (photo.bottom > whole.bottom)
                beyond += " " + std::to_string(photo.bottom - whole.bottom) + " px below";
            if (photo.right > whole.right)
                beyond += " " + std::to_string(photo.right - whole.right) + " px right of";
            if (photo.top < whole.top || photo.left < whole.left) beyond += " above or left of";
            r.check(contains(whole, photo), "the photo lies within the pop-up",
                    "the " + std::to_string(photo.right - photo.left) + " x " +
                        std::to_string(photo.bottom - photo.top) + " photo hangs" + beyond + " the pop-up");
            const auto l = test_support::check_legibility([&]() -> const media::pixel_buffer& {
                popup.fill(id);
                return as_shown(popup.background);
            });
            check_texts(r, l, 9);
        }
        keep(r, grown(rect_of(popup.background), 16));
    }

    // The earthquake legend: its picture arrives and its texts stand out on it.
    {
        quake_legend_panel legend(8);
        settle();
        tour_record r(area, ++order, "Earthquake legend, its picture");
        sprite* body = nullptr;
        for (sprite* s : world_.sprites())
            if (s != legend.title() && s != legend.close_button() &&
                rect_of(s).left > legend.position().x + 4 &&
                std::abs(rect_of(s).top - legend.position().y) < 4)
                body = s;
        const bool there = body && body->frames() && body->frames()->count() > 0 && body->size().x > 20;
        r.check(there, "its picture is there, not only its title strip");
        keep(r, rect(0, legend.position().y - 16, 260, legend.position().y + 160));
        if (there) {
            // The legend's picture as served, its texts drawn into it afresh each time.
            std::ostringstream png;
            file_cache_get(image_url("quake_legend"), png);
            const std::string bytes = png.str();
            std::unique_ptr<offscreen_image> image;
            const auto l = test_support::check_legibility([&]() -> const media::pixel_buffer& {
                image = std::make_unique<offscreen_image>();
                media::decode_image(media::image_format::png,
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                    {16, media::default_max_pixels},
                                    [&](const media::image_info& info) -> media::pixel_buffer* {
                                        image->create_blank({info.width, info.height}, 16, {0, 0, 0});
                                        return image->pixmap();
                                    });
                quake_legend_panel::draw_texts(*image);
                return *image->pixmap();
            });
            check_texts(r, l, 5);
        }
    }

    // The storm legend, drawn whole by the program.
    {
        tour_record r(area, ++order, "Storm legend, its picture");
        std::unique_ptr<offscreen_image> legend;
        const auto l = test_support::check_legibility([&]() -> const media::pixel_buffer& {
            legend = storms_panel::draw_legend({174, 130});
            return *legend->pixmap();
        });
        r.check(off_fill(*legend->pixmap()) > 500, "its picture is there");
        check_texts(r, l, 7);
        // The legend as the layer opens it in the view, while the download the layer starts shows in the
        // progress bar at the view's foot.
        const bool were_counted = active_requests_enabled();
        set_active_requests_enabled(true);
        const int download = register_active_request("http://127.0.0.1/storms");
        update_active_request(download, 40 * 1024, 100 * 1024);
        progress_bar_sprite bar(&world_);
        auto* panel = new storms_panel(0);
        settle();
        const rect box = rect_of(panel->legend());
        const rect bar_box = rect_of(&bar);
        r.check(
            !empty(bar_box) &&
                !intersects(grown(rect(panel->position().x, panel->position().y, box.right, box.bottom), 3),
                            bar_box),
            "the legend keeps a few pixels clear of the download progress bar",
            "the legend ends at y " + std::to_string(box.bottom) + ", the bar " +
                std::to_string(bar_box.right - bar_box.left) + " x " +
                std::to_string(bar_box.bottom - bar_box.top) + " begins at y " + std::to_string(bar_box.top));
        const screenshot shown = shot_of(*world_.sprite_layer()->pixmap(), box);
        r.check(!empty(box) && box.left > view_.x / 2 && box.top > view_.y / 2 && off_fill(shown) > 500,
                "the layer's legend shows in the lower right of the view with its picture");
        r.check(key_green_pixels(shown) == 0, "no pixel of the transparent colour is left",
                std::to_string(key_green_pixels(shown)) + " green pixels");
        keep(r,
             grown(rect(panel->position().x, panel->position().y, box.right, box.bottom).join(bar_box), 8));
        panel->destroy();
        release_active_request(download);
        set_active_requests_enabled(were_counted);
        settle();
    }

    // The cloud and sea-temperature legends with their texts.
    for (bool clouds : {true, false}) {
        std::unique_ptr<history_legend_panel> panel;
        if (clouds)
            panel.reset(new cloud_panel);
        else
            panel.reset(new sst_panel);
        settle();
        tour_record r(area, ++order,
                      clouds ? "Cloud legend, its picture" : "Sea temperature legend, its picture");
        const bool there = panel->legend_image() && !panel->legend_image()->empty();
        r.check(there, "its picture is there");
        if (there) {
            const auto l = test_support::check_legibility([&]() -> const media::pixel_buffer& {
                if (clouds)
                    static_cast<cloud_panel*>(panel.get())->update(julian_now() - 0.1);
                else
                    static_cast<sst_panel*>(panel.get())->update("sst_2026120");
                return *panel->legend_image()->pixmap();
            });
            check_texts(r, l, 2);
            // The legend as the view shows it.
            const rect box = panel->legend_sprite() ? rect_of(panel->legend_sprite()) : rect();
            const screenshot shown = shot_of(*world_.sprite_layer()->pixmap(), box);
            r.check(!empty(box), "its picture shows in the view");
            r.check(key_green_pixels(shown) == 0, "no pixel of the transparent colour is left",
                    std::to_string(key_green_pixels(shown)) + " green pixels");
            keep(r, grown(rect(panel->position().x, panel->position().y, box.right, box.bottom), 8));
        }
        panel.release()->destroy();
        settle();
    }

    // A way-point label over the desert, as the globe shows the Sahara.
    {
        media::pixel_buffer earth;
        const std::string jpeg = gui_test::read_file(sample::sample_options{}.earth_picture);
        media::decode_image(media::image_format::jpeg, reinterpret_cast<const std::uint8_t*>(jpeg.data()),
                            jpeg.size(), {24, media::default_max_pixels}, [&](const media::image_info& info) {
                                earth.create(info.width, info.height, 24);
                                return &earth;
                            });
        ASSERT_GT(earth.width(), 0) << "no earth picture";
        // 23 N, 10 E: the Sahara, stretched over the view's background.
        media::pixel_buffer& ground = *world_.background()->pixmap();
        const int cx = static_cast<int>((10.0 + 180) / 360 * earth.width());
        const int cy = static_cast<int>((90.0 - 23) / 180 * earth.height());
        for (int y = 0; y < ground.height(); ++y)
            for (int x = 0; x < ground.width(); ++x)
                ground.set_pixel(
                    x, y,
                    earth.get_pixel(cx + (x - ground.width() / 2) / 8, cy + (y - ground.height() / 2) / 8));
        auto label = std::make_unique<waypoint_label_marker>(&world_, "23.00 N, 10.00 E");
        label->set_position({500, 360});
        settle();
        tour_record r(area, ++order, "Way-point label over the desert");
        const auto l = test_support::check_legibility([&]() -> const media::pixel_buffer& {
            label = std::make_unique<waypoint_label_marker>(&world_, "23.00 N, 10.00 E");
            label->set_position({500, 360});
            return as_shown(label.get());
        });
        check_texts(r, l, 1);
        keep(r, rect(440, 330, 640, 400));
        world_.background()->pixmap()->fill(world_.background()->pixmap()->bounds(), {0, 0, 0});
    }

    // A legend opened where the user put the tool bar: it keeps clear of the bar, whose buttons still
    // take their clicks.
    {
        tool_window_pos = {5, view_.y - 90 - 135 - 10};
        // The program's data layers, whose buttons the bar lays out as it does in the program.
        data_layers() = layer_registry();
        install_layer_hooks();
        tool_bar bar(&world_);
        quake_legend_panel legend(8);
        settle();
        tour_record r(area, ++order, "Earthquake legend opened where the tool bar stands");
        rect bar_box, legend_box;
        for (sprite* s : bar.all_sprites())
            if (s->visible()) bar_box = empty(bar_box) ? rect_of(s) : bar_box.join(rect_of(s));
        for (sprite* s : world_.sprites()) {
            const bool of_bar =
                std::find(bar.all_sprites().begin(), bar.all_sprites().end(), s) != bar.all_sprites().end();
            if (!of_bar && s->visible() && s->size().x > 0)
                legend_box = empty(legend_box) ? rect_of(s) : legend_box.join(rect_of(s));
        }
        r.check(!intersects(legend_box, bar_box), "the legend keeps clear of the tool bar",
                "the legend's sprites cover part of the tool bar");
        bool clicks = true;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                sprite* b = bar.button(row, column);
                const rect br = rect_of(b);
                if (!b->visible() || empty(br)) continue;
                clicks = clicks && world_.hit_test({(br.left + br.right) / 2, (br.top + br.bottom) / 2}) == b;
            }
        r.check(clicks, "every tool bar button takes the clicks on it");
        // Each button shows its own icon: one of the frames of its artwork, found in the view where the
        // button stands.
        static const char* const icons[4][4] = {{"defltview", "zoomout", "zoomin", "rotate"},
                                                {"shadow", "quake", "cloud", "forecast"},
                                                {"storm", "sst", "webcam", "nrtime"},
                                                {"settings", "volcano", "iceberg", "buoy"}};
        world_.invalidate();
        world_.idle();
        const media::pixel_buffer& shown = *world_.sprite_layer()->pixmap();
        std::string blank;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                const std::string name = std::string("tools/") + icons[row][column] + ".tar";
                std::shared_ptr<frame_list> art;
                for (const auto& res : sample_set().stored())
                    if (res.type.empty() && res.id == name) {
                        std::istringstream in(res.body);
                        art = load_frames_tar(in);
                    }
                const sprite* b = bar.button(row, column);
                const point at = b->position() + b->offset();
                bool found = false;
                for (int f = 0; art && f < art->count() && !found; ++f) {
                    const auto frame = art->frame(f)->to_offscreen(0);
                    int own = 0, same = 0;
                    for (int y = 0; y < frame->height(); ++y)
                        for (int x = 0; x < frame->width(); ++x) {
                            const media::rgb_color a = frame->pixmap()->get_pixel(x, y);
                            const bool keyed =
                                (a.red >> 8) < 16 && (a.green >> 8) >= 240 && (a.blue >> 8) < 16;
                            if (keyed || at.x + x >= shown.width() || at.y + y >= shown.height()) continue;
                            const media::rgb_color v = shown.get_pixel(at.x + x, at.y + y);
                            ++own;
                            same += std::abs((a.red >> 8) - (v.red >> 8)) <= 12 &&
                                    std::abs((a.green >> 8) - (v.green >> 8)) <= 12 &&
                                    std::abs((a.blue >> 8) - (v.blue >> 8)) <= 12;
                        }
                    found = own > 50 && same * 10 >= own * 9;
                }
                if (!found) blank += (blank.empty() ? "" : ", ") + std::string(icons[row][column]);
            }
        r.check(blank.empty(), "every tool bar button shows its icon", "no icon shown for " + blank);
        keep(r, rect(0, tool_window_pos.y - 20, 300, view_.y));
        data_layers() = layer_registry();
    }
}

}  // namespace
