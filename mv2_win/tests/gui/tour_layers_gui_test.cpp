// The tour of what the program draws inside its view, in the real program under a window manager on a
// 1280 x 800 screen: the tool bar (whose buttons let go of their highlight when the pointer leaves the
// window), the settings panel, the hints panel, each layer's legend or panel as its button switches it on,
// the city weather and forecast window, a buoy's pop-up, a webcam's picture window opened from its icon,
// and the screen after a database reset, which must agree with the settings. Each is kept as a screenshot
// in build/tour with its checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "city_labels.h"
#include "engine/camera_state.h"
#include "imaging/control_colours.h"
#include "imaging/image_cache.h"
#include "imaging/text_style.h"
#include "store/ui_text.h"
#include "tour_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

// Tool bar buttons (row, column).
constexpr std::pair<int, int> settings_button{3, 0}, quake_button{1, 1}, cloud_button{1, 2},
    weather_button{1, 3}, storm_button{2, 0}, sst_button{2, 1}, webcam_button{2, 2}, buoy_button{3, 3},
    shadow_button{1, 0};
constexpr int file_menu = 0, options_menu = 2;
// The Ctrl variant of the File menu: Kiosk Mode, Import, Save Image, Reset Database...
constexpr int reset_item = 3, location_list_item = 3;

screen_rect unite(const screen_rect& a, const screen_rect& b) {
    if (a.width <= 0) return b;
    const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int r = std::max(a.x + a.width, b.x + b.width), bt = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, bt - t};
}

[[maybe_unused]] bool overlap(const screen_rect& a, const screen_rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

class tour_layers : public tour_fixture {
  protected:
    std::vector<unsigned> picture_of(const screenshot& shot, const screen_rect& r) {
        std::vector<unsigned> p;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                p.push_back(shot.at(x, y));
        return p;
    }
    screen_rect button_area(std::pair<int, int> b) const {
        const auto [x, y] = tool_button(b.first, b.second);
        return {x - 10, y - 10, 20, 20};
    }
    // Clicks the tool bar button until its picture shows the change (a click that only gave the window the
    // keyboard is made again).
    void press_button_of(std::pair<int, int> b) {
        const screen_rect area = button_area(b);
        rest_pointer();
        const auto before = picture_of(settled_screen(), area);
        for (int attempt = 0; attempt < 3; ++attempt) {
            click_tool_button(b.first, b.second);
            rest_pointer();
            if (wait_until([&] { return picture_of(grab_screen(display()), area) != before; }, 10s)) return;
        }
        ADD_FAILURE() << "the tool bar button " << b.first << ", " << b.second << " did not take the click";
    }
    // Clicks the point until the area's picture changes.
    bool click_until_changed(int x, int y, const screen_rect& area) {
        const auto before = picture_of(settled_screen(), area);
        for (int attempt = 0; attempt < 3; ++attempt) {
            click_at(display(), x, y);
            rest_pointer();
            if (wait_until([&] { return picture_of(grab_screen(display()), area) != before; }, 10s))
                return true;
        }
        return false;
    }
    // The tool bar's area on the screen.
    screen_rect tool_bar_area() const {
        return {view_x(tool_bar_origin_.first), view_y(tool_bar_origin_.second), 110, 96};
    }

    // The settings panel that its button opens, once it has come whole: a slow machine draws it a while
    // after the button lights. The status line at the view's foot, which may come and go meanwhile, lies
    // below the region looked at.
    screen_rect settings_panel_after(const screenshot& before) {
        const screen_rect region{view_x(0), view_y(100), 300, view().height - 140};
        screen_rect panel;
        wait_until(
            [&] {
                panel = appeared(before, region);
                return panel.height > 200;
            },
            60s);
        return panel;
    }

    // What appeared in the region since the screenshot and holds still, as one piece at the region's left
    // (or right):
    // pixels that differ from the screenshot and keep their colour for most of a second (an animation on
    // the globe does not), joined to their neighbours two pixels apart. Empty when nothing appeared.
    screen_rect appeared(const screenshot& before, const screen_rect& region, bool from_right = false) {
        screen_rect box, last;
        // What comes in parts (a title strip first, its picture once downloaded) is taken once it has
        // stopped growing.
        wait_until(
            [&] {
                last = box;
                const screenshot a = grab_screen(display());
                const auto since = std::chrono::steady_clock::now();
                screenshot b;
                wait_until([&] {
                    b = grab_screen(display());
                    return std::chrono::steady_clock::now() - since > 800ms;
                });
                const int w = region.width, h = region.height;
                std::vector<char> mask(static_cast<std::size_t>(w * h), 0);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int sx = region.x + x, sy = region.y + y;
                        mask[static_cast<std::size_t>(y * w + x)] =
                            a.at(sx, sy) != before.at(sx, sy) && a.at(sx, sy) == b.at(sx, sy);
                    }
                // The piece that holds the leftmost (rightmost) such pixel.
                int seed = -1;
                for (int i = 0; i < w && seed < 0; ++i)
                    for (int y = 0; y < h; ++y) {
                        const int x = from_right ? w - 1 - i : i;
                        if (mask[static_cast<std::size_t>(y * w + x)]) {
                            seed = y * w + x;
                            break;
                        }
                    }
                if (seed < 0) return false;
                std::vector<int> todo{seed};
                mask[static_cast<std::size_t>(seed)] = 2;
                box = {};
                int count = 0;
                while (!todo.empty()) {
                    const int at = todo.back();
                    todo.pop_back();
                    const int x = at % w, y = at / w;
                    box = unite(box, {region.x + x, region.y + y, 1, 1});
                    ++count;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                            char& m = mask[static_cast<std::size_t>(ny * w + nx)];
                            if (m == 1) {
                                m = 2;
                                todo.push_back(ny * w + nx);
                            }
                        }
                }
                return count > 50 && box == last;
            },
            30s);
        return box;
    }
    // The icons that the layer's button puts on the globe, once they have come.
    std::vector<std::pair<int, int>> icons_after_pressing(std::pair<int, int> button) {
        const screenshot before = quiet_screen();
        press_button_of(button);
        std::vector<std::pair<int, int>> icons;
        wait_until(
            [&] {
                icons = new_icons(before, quiet_screen());
                return !icons.empty();
            },
            90s);
        return icons;
    }
    // The centres of the small pieces that changed in the view between the two screenshots, away from the
    // tool bar: icons a layer put on the globe.
    std::vector<std::pair<int, int>> new_icons(const screenshot& before, const screenshot& after) {
        const screen_rect v = view();
        const screen_rect bar = tool_bar_area();
        const int w = v.width, h = v.height;
        std::vector<char> mask(static_cast<std::size_t>(w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = v.x + x, sy = v.y + y;
                const bool on_bar =
                    sx >= bar.x && sx < bar.x + bar.width && sy >= bar.y && sy < bar.y + bar.height;
                mask[static_cast<std::size_t>(y * w + x)] = !on_bar && before.at(sx, sy) != after.at(sx, sy);
            }
        std::vector<std::pair<int, int>> centres;
        for (int start = 0; start < w * h; ++start) {
            if (mask[static_cast<std::size_t>(start)] != 1) continue;
            std::vector<int> todo{start};
            mask[static_cast<std::size_t>(start)] = 2;
            long sx = 0, sy = 0, n = 0;
            while (!todo.empty()) {
                const int at = todo.back();
                todo.pop_back();
                const int x = at % w, y = at / w;
                sx += x;
                sy += y;
                ++n;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        char& m = mask[static_cast<std::size_t>(ny * w + nx)];
                        if (m == 1) {
                            m = 2;
                            todo.push_back(ny * w + nx);
                        }
                    }
            }
            // An icon: a few dozen to a few hundred pixels, well inside the view.
            const int cx = static_cast<int>(sx / n), cy = static_cast<int>(sy / n);
            if (n >= 8 && n <= 600 && cx > 40 && cy > 40 && cx < w - 40 && cy < h - 40)
                centres.emplace_back(v.x + cx, v.y + cy);
        }
        return centres;
    }
    // The box of the pixels of the area in the colour the test accepts.
    static screen_rect box_of(const screenshot& shot, const screen_rect& area,
                              const std::function<bool(unsigned)>& colour) {
        screen_rect box;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                if (colour(shot.at(x, y))) box = unite(box, {x, y, 1, 1});
        return box;
    }
    // The cream ground of the forecast window's and the buoy pop-up's pictures.
    static bool cream(unsigned c) {
        const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r >= 0xF0 && g >= 0xF0 && b >= 0xD8 && b <= 0xF0;
    }
    // The buoy pop-up's observation lines that the screen does not show: each line's box, where the
    // pop-up's artwork as served (the pop-up without its texts) and the screen showing the pop-up at `at`
    // (the artwork's top left) differ by fewer than a few dark pixels of text.
    std::string buoy_lines_not_drawn(const screenshot& shot, std::pair<int, int> at) {
        static const std::pair<int, int> boxes[] = {{60, 79},  {60, 20},  {60, 34},  {60, 48}, {60, 62},
                                                    {175, 20}, {175, 34}, {175, 48}, {175, 62}};
        std::shared_ptr<frame_list> art;
        for (const auto& r : data_->stored())
            if (r.type.empty() && r.id == "buoy_wind.tar") {
                std::istringstream in(r.body);
                art = load_frames_tar(in);
            }
        if (!art || art->count() == 0) return "the pop-up's artwork is not in the sample data";
        const auto bare = art->frame(0)->to_offscreen(0);
        std::string missing;
        for (const auto& [bx, by] : boxes) {
            int ink = 0;
            for (int y = by; y < by + 10; ++y)
                for (int x = bx; x < bx + 60; ++x) {
                    const int sx = at.first + x, sy = at.second + y;
                    if (x >= bare->width() || sx >= shot.width || sy >= shot.height) continue;
                    const media::rgb_color a = bare->pixmap()->get_pixel(x, y);
                    const unsigned c = shot.at(sx, sy);
                    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF),
                              b = static_cast<int>(c & 0xFF);
                    const bool differs = std::abs(r - (a.red >> 8)) + std::abs(g - (a.green >> 8)) +
                                             std::abs(b - (a.blue >> 8)) >
                                         90;
                    ink += differs && r + g + b < 3 * 140;
                }
            if (ink < 8)
                missing += (missing.empty() ? "" : ", ") + std::string("(") + std::to_string(bx) + ", " +
                           std::to_string(by) + ")";
        }
        return missing.empty() ? "" : "no text in the line boxes at " + missing;
    }
    // The top left of the buoy pop-up's artwork within the cream area: the corner of its unbroken cream
    // top row and left column (what else of the view is pale, polar ice or desert, has neither).
    static std::optional<std::pair<int, int>> buoy_artwork_origin(const screenshot& shot,
                                                                  const screen_rect& area) {
        const auto run = [&](int x, int y, int dx, int dy, int length) {
            int n = 0;
            for (int i = 0; i < length; ++i) {
                const int px = x + dx * i, py = y + dy * i;
                n += px < shot.width && py < shot.height && cream(shot.at(px, py));
            }
            return n;
        };
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                if (cream(shot.at(x, y)) && !cream(shot.at(x - 1, y)) && run(x, y, 1, 0, 240) >= 216 &&
                    run(x, y, 0, 1, 110) >= 105)
                    return std::make_pair(x, y);
        return std::nullopt;
    }
    // Where the storm layer puts its legend's picture: its box of 160 x 130 beside the view's lower right
    // corner, drawn 40 pixels in from it and lifted 5 pixels clear of the 10-pixel download progress bar
    // 20 pixels above the view's foot, the picture right of the 14-pixel title strip.
    screen_rect storm_legend_place() const {
        return {view_x(view().width - 200 + 14), view_y(view().height - 30 - 5 - 130), 174, 130};
    }
    // The legend's picture there: its pale yellow box and the green line of its first row.
    static bool storm_legend_in(const screenshot& shot, const screen_rect& at) {
        int pale = 0, green = 0;
        for (int y = at.y; y < at.y + at.height; ++y)
            for (int x = at.x; x < at.x + at.width; ++x) {
                const unsigned c = shot.at(x, y);
                const unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
                pale += r >= 0xF0 && g >= 0xF0 && b >= 0xB0 && b <= 0xC8;
                green += r < 0x20 && g >= 0xB0 && g <= 0xC8 && b < 0x20;
            }
        return pale * 2 >= at.width * at.height && green >= 40;
    }
    // The screen once nothing has changed on it for a second and a half: the tiles and icons have come.
    screenshot quiet_screen() { return screen_unchanged_for(1500ms, 60s); }
    // Drags with the first button from one point to another in small steps, as a hand does.
    void drag(int x0, int y0, int x1, int y1) {
        move_pointer(display(), x0, y0);
        press_button(display(), 1, true);
        for (int i = 1; i <= 20; ++i)
            move_pointer(display(), x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20);
        press_button(display(), 1, false);
    }

    // How large one city label can be at the whole globe's zoom, the program's first: a line of the labels'
    // text high, and as wide as the longest name of a city shown there with the widest temperature after it.
    label_limits whole_globe_label_limits() const {
        const int zoom = static_cast<int>((default_altitude - minimum_altitude) * 999 / altitude_range + 1);
        text_style style(1, 9, text_yellow, anchor_left | anchor_right);
        label_limits limits;
        limits.line_height = style.measure("M").y;
        for (const auto& city : data_->places().cities) {
            if (city.range < zoom) continue;
            const std::string label = utf8_to_cp1252(city.name + " -88\u00b0F");
            limits.widest = std::max(limits.widest, style.measure(label).x);
        }
        return limits;
    }

    // The rows of the panel's white between its title strip and the top of its first row's check box, in
    // the column of the box right of the strip's close button; -1 when the strip and the box are not found.
    static int gap_below_title_strip(const screenshot& shot, const screen_rect& panel) {
        const int x = panel.x + 13;
        const auto channel_max = [&](int y) {
            const unsigned c = shot.at(x, y);
            return std::max({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu});
        };
        const auto white = [&](int y) { return (shot.at(x, y) & 0xFFFFFF) == 0xFFFFFF; };
        int y = panel.y;
        const int end = panel.y + std::min(panel.height, 40);
        // The strip is a light blue; the box's frame is dark.
        while (y < end && !white(y) && channel_max(y) >= 0x80)
            ++y;
        if (y == panel.y) return -1;
        int gap = 0;
        for (; y < end && white(y); ++y)
            ++gap;
        return y < end && channel_max(y) < 0x60 ? gap : -1;
    }

    // The lower-left part of the view, beside the globe, where the legends and panels open.
    screen_rect lower_left() const { return {view_x(0), view_y(view().height / 2), 330, view().height / 2}; }
    screen_rect lower_right() const {
        return {view_x(view().width - 330), view_y(view().height / 2), 330, view().height / 2};
    }
};

TEST_F(tour_layers, the_tool_bar_panels_legends_and_pop_ups_of_the_view) {
    Display* d = display();
    begin_area("4 the view: tool bar, panels, legends, pop-ups");
    ASSERT_TRUE(start_program());
    rest_pointer();
    screenshot plain = settled_screen();

    // The tool bar; a button under the pointer is highlighted, and lets go of it when the pointer leaves
    // the window straight from the button.
    {
        const screen_rect shadow = button_area(shadow_button);
        const auto normal = picture_of(plain, shadow);
        const auto [bx, by] = tool_button(shadow_button.first, shadow_button.second);
        move_pointer(d, bx, by);
        const bool lit = wait_until([&] { return picture_of(grab_screen(d), shadow) != normal; }, 10s);
        // Straight out of the window, past its right edge.
        move_pointer(d, window_rect(d, main_window()).x + window_rect(d, main_window()).width + 100, by);
        const bool let_go = wait_until([&] { return picture_of(grab_screen(d), shadow) == normal; }, 5s);
        auto r = visit_in_view("Tool bar", tool_bar_area());
        r->check(lit, "a button under the pointer shows its highlight");
        r->check(let_go, "the button lets go of its highlight when the pointer leaves the window from it",
                 "the button still shows the highlight");
        r->check(pixels_off_fill(plain, tool_bar_area()) > 2000, "its pictures are there");
        rest_pointer();
    }

    // The hints panel that the first start shows: pale yellow.
    {
        screen_rect hints;
        for (int y = view().y; y < view().y + view().height; ++y)
            for (int x = view().x; x < view().x + view().width; ++x) {
                const unsigned c = plain.at(x, y);
                if ((c >> 16) > 0xF0 && ((c >> 8) & 0xFF) > 0xF0 && (c & 0xFF) > 0x90 && (c & 0xFF) < 0xD8)
                    hints = unite(hints, {x, y, 1, 1});
            }
        auto r = visit_in_view("Hints panel", hints);
        r->check(hints.width > 100 && pixels_off_fill(plain, hints) > 300, "its text and picture are there",
                 describe(hints));
    }

    // The settings panel, from its tool bar button.
    screen_rect settings_panel;
    {
        const screenshot before = settled_screen();
        click_tool_button(settings_button.first, settings_button.second);
        rest_pointer();
        settings_panel = settings_panel_after(before);
        auto r = visit_in_view("Settings panel", settings_panel);
        const screenshot shown = settled_screen();
        r->check(settings_panel.height > 200 && pixels_off_fill(shown, settings_panel) > 2000,
                 "its rows are there", describe(settings_panel));
        const int gap = gap_below_title_strip(shown, settings_panel);
        r->check(gap >= 2, "its first check box keeps clear of the title strip",
                 gap < 0 ? "no title strip with a check box below it at " + describe(settings_panel)
                         : std::to_string(gap) + " rows of white between them");
        EXPECT_TRUE(click_until_changed(tool_button(3, 0).first, tool_button(3, 0).second, settings_panel))
            << "the settings panel did not close";
    }

    // Each layer's legend or panel as its button switches the layer on.
    const struct {
        std::pair<int, int> button;
        const char* name;
        bool right;  // where the legend opens: the view's lower right, or its lower left
    } legends[] = {{quake_button, "Earthquake legend", false},
                   {storm_button, "Storm legend", true},
                   {cloud_button, "Cloud panel", false},
                   {sst_button, "Sea temperature panel", false}};
    for (const auto& l : legends) {
        const screenshot before = settled_screen();
        press_button_of(l.button);
        if (l.button == storm_button) {
            // The storm legend shows for ten seconds: it is looked for at once, and kept as it was seen.
            const screen_rect place = storm_legend_place();
            screenshot seen;
            const bool there = wait_until(
                [&] {
                    seen = grab_screen(d);
                    return storm_legend_in(seen, place);
                },
                10s);
            auto r = visit_in_view(l.name, {place.x - 14, place.y, place.width + 14, place.height}, &seen);
            r->check(there, "its legend shows where the layer puts it, beside the view's lower right corner",
                     "no pale legend with its coloured lines at " + describe(place));
            press_button_of(l.button);
            settled_screen();
            continue;
        }
        const screen_rect box = appeared(before, l.right ? lower_right() : lower_left(), l.right);
        auto r = visit_in_view(l.name, box);
        const screenshot shot = grab_screen(d);
        // The picture beside the panel's title strip (its left 14 pixels).
        const screen_rect body{box.x + 14, box.y, std::max(0, box.width - 14), box.height};
        r->check(body.width >= 60 && pixels_off_fill(shot, body) > 600,
                 "its picture is there, not only its title strip",
                 "what appeared is " + describe(box) + " with " +
                     std::to_string(pixels_off_fill(shot, body)) + " pixels off one colour beside the strip");
        press_button_of(l.button);
        settled_screen();
    }

    // The city weather and forecast window: the weather on, a city of the location list gone to.
    press_button_of(weather_button);
    if (const auto m = open_menu(options_menu, false)) {
        const auto list = new_window_after([&] { choose_item(*m, location_list_item); });
        EXPECT_TRUE(list) << "no location list";
        if (list) {
            const screen_rect r = window_rect(d, *list);
            const auto lines = text_runs(settled_screen(), {r.x + 4, r.y + 4, r.width - 8, r.height - 140});
            // The list takes clicks once it has laid out its rows: the row is clicked until it shows
            // selected, then double-clicked, which goes to the city and selects it.
            EXPECT_GE(lines.size(), 3u) << "the location list shows no rows";
            if (lines.size() >= 3) {
                const screen_rect row = lines[2];
                const bool selected = wait_until(
                    [&] {
                        click_at(d, row.x + 5, centre_y(row));
                        return wait_until(
                            [&] {
                                const unsigned c = grab_screen(d).at(row.x + 2, centre_y(row));
                                return (c & 0xFF) > 0xC0 && (c >> 16) < 0x80;
                            },
                            3s);
                    },
                    60s);
                EXPECT_TRUE(selected) << "the city's row never showed selected";
                click_at(d, row.x + 5, centre_y(row));
                click_at(d, row.x + 5, centre_y(row));
                quiet_screen();
            }
            close_window(d, *list);
            EXPECT_TRUE(gone(*list));
        }
    }
    rest_pointer();
    {
        screen_rect body;
        wait_until(
            [&] {
                body = box_of(grab_screen(d), {view_x(0), view_y(0), view().width, view().height / 2}, cream);
                return body.width >= 200;
            },
            60s);
        const screenshot shot = quiet_screen();
        auto r = visit_in_view("City weather and forecast window", body);
        r->check(body.width >= 200 && pixels_off_fill(shot, body) > 1000, "its picture and icons are there",
                 describe(body));
        // At the whole globe's zoom only so many cities show that their labels keep apart.
        const auto pieces = label_pieces(shot, view());
        r->check(pieces.size() >= 5, "the cities' labels show", std::to_string(pieces.size()) + " found");
        const std::string together = labels_run_together(pieces, whole_globe_label_limits());
        r->check(together.empty(), "no city label runs into another", together);
    }
    // Escape in the view closes it as its close button does; a switch of units in the settings panel then
    // leaves it closed, either way.
    {
        // The window's cream ground runs unbroken across more than 200 pixels of a row; what else of the
        // view is pale (ice, desert, a label's highlight) comes in short runs.
        const auto forecast_shown = [&] {
            const screenshot shot = grab_screen(d);
            for (int y = view_y(0); y < view_y(view().height / 2); ++y) {
                int run = 0;
                for (int x = view_x(0); x < view_x(view().width); ++x) {
                    run = cream(shot.at(x, y)) ? run + 1 : 0;
                    if (run > 200) return true;
                }
            }
            return false;
        };
        // A click on the sky in the view's top right corner gives the view the keyboard.
        rest_pointer();
        quiet_screen();
        click_at(d, view_x(view().width - 20), view_y(20));
        rest_pointer();
        tap_key(d, "Escape");
        const bool closed = wait_until([&] { return !forecast_shown(); }, 10s);
        auto r = visit_in_view("The view after Escape closed the forecast window", view());
        r->check(closed, "Escape in the view closes the city weather and forecast window",
                 "the window is still there 10 s after the key");

        const screenshot before_panel = settled_screen();
        click_tool_button(settings_button.first, settings_button.second);
        rest_pointer();
        const screen_rect panel = settings_panel_after(before_panel);
        const screen_rect options{panel.x, panel.y + 16, panel.width, panel.height - 16};
        // The rows of check box and text; the panel's rounded lower corners make small runs of their own.
        std::vector<screen_rect> rows;
        for (const screen_rect& run : text_runs(settled_screen(), options))
            if (run.width >= 20 && run.height >= 9) rows.push_back(run);
        // The metric units are the panel's last row but one.
        EXPECT_GE(rows.size(), 5u) << "the settings panel shows too few rows";
        // (A window Escape left open says nothing about the switch.)
        if (closed && rows.size() >= 5) {
            const screen_rect metric_row = rows[rows.size() - 2];
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(click_until_changed(metric_row.x + 5, centre_y(metric_row), metric_row))
                    << "the metric row took no click";
                rest_pointer();
                r->check(!wait_until(forecast_shown, 5s),
                         "a switch of units leaves the closed forecast window closed",
                         "switch " + std::to_string(i + 1) + " opened it again");
            }
        }
        EXPECT_TRUE(click_until_changed(tool_button(3, 0).first, tool_button(3, 0).second, panel))
            << "the settings panel did not close";
    }
    press_button_of(weather_button);
    quiet_screen();

    // A buoy's pop-up: the buoys on, one of their icons clicked.
    {
        const auto icons = icons_after_pressing(buoy_button);
        EXPECT_FALSE(icons.empty()) << "no buoy icon came on the globe";
        // The pop-up is found by its artwork's cream box, whose straight edges lit desert never has.
        std::optional<std::pair<int, int>> origin;
        for (std::size_t i = 0; i < icons.size() && !origin; ++i) {
            click_at(d, icons[i].first, icons[i].second);
            rest_pointer();
            wait_until(
                [&] {
                    origin = buoy_artwork_origin(grab_screen(d), view());
                    return origin.has_value();
                },
                10s);
        }
        const screen_rect popup = origin ? screen_rect{origin->first, origin->second, 240, 105} : view();
        auto r = visit_in_view("Buoy pop-up", popup);
        const screenshot shown = quiet_screen();
        r->check(origin && pixels_off_fill(shown, popup) > 1000, "its picture and photo are there",
                 describe(popup));
        origin = buoy_artwork_origin(shown, view());
        const std::string missing = origin ? buoy_lines_not_drawn(shown, *origin)
                                           : "the pop-up's artwork is not found in " + describe(popup);
        r->check(missing.empty(), "every observation line is drawn on its first opening", missing);
        press_button_of(buoy_button);
        quiet_screen();
    }

    // A webcam icon on the globe opens the city's webcam picture window.
    {
        const auto icons = icons_after_pressing(webcam_button);
        EXPECT_FALSE(icons.empty()) << "no webcam icon came on the globe";
        // Each webcam's city is labelled beside its icon.
        const std::string together =
            labels_run_together(label_pieces(quiet_screen(), view()), whole_globe_label_limits());
        std::optional<Window> picture;
        for (std::size_t i = 0; i < icons.size() && !picture; ++i)
            picture = new_window_after([&] { click_at(d, icons[i].first, icons[i].second); }, 10s);
        EXPECT_TRUE(picture) << "no webcam icon opened a picture window";
        if (picture) {
            wait_until(
                [&] {
                    const screen_rect p = window_rect(d, *picture);
                    return p.width > 200 && p.height > 150;
                },
                60s);
            auto r = visit_window("Webcam picture window opened from the globe", *picture, kind::tool_window);
            r->check(together.empty(), "the labels of the webcams' cities on the globe keep apart", together);
            close_window(d, *picture);
            EXPECT_TRUE(gone(*picture));
        }
        press_button_of(webcam_button);
        quiet_screen();
    }

    // A database reset with the settings panel open, the grid and the weather on: afterwards the screen
    // shows what the settings say. Set again by hand (the panel opened anew, the grid and the weather
    // switched on and off), nothing on the screen may change.
    {
        const screenshot before_panel = settled_screen();
        click_tool_button(settings_button.first, settings_button.second);
        rest_pointer();
        const screen_rect panel = settings_panel_after(before_panel);
        // The panel's rows below its title strip, one per option; the grid is the third.
        const screen_rect options{panel.x, panel.y + 16, panel.width, panel.height - 16};
        auto rows = text_runs(settled_screen(), options);
        const screen_rect grid_row = rows.size() > 2 ? rows[2] : screen_rect{};
        EXPECT_GT(rows.size(), 2u) << "the settings panel shows no rows";
        EXPECT_TRUE(click_until_changed(grid_row.x + 5, centre_y(grid_row), grid_row))
            << "the grid row took no click";
        press_button_of(weather_button);
        {
            tour_record before_reset(area_, ++order_, "The view before a database reset");
            before_reset.save(quiet_screen());
        }
        if (const auto m = open_menu(file_menu, true)) choose_item(*m, reset_item);
        // The reset shows the splash window while it works.
        EXPECT_TRUE(wait_until([&] { return find_splash_window(d).has_value(); }, 60s)) << "no reset started";
        EXPECT_TRUE(wait_until([&] { return !find_splash_window(d).has_value(); }, 180s))
            << "the reset never ended";
        // The globe turns by itself again after the reset: a press stops it.
        click_at(d, view_x(view().width / 2), view_y(view().height * 3 / 4));
        rest_pointer();
        const screenshot after_reset = quiet_screen();
        {
            tour_record right_after(area_, ++order_, "The view right after a database reset");
            right_after.save(after_reset);
        }
        // The settings as the user sets them again: the panel closed and opened anew, the grid row and the
        // weather button each pressed twice.
        EXPECT_TRUE(click_until_changed(tool_button(3, 0).first, tool_button(3, 0).second, panel))
            << "the settings panel did not close";
        EXPECT_TRUE(click_until_changed(tool_button(3, 0).first, tool_button(3, 0).second, panel))
            << "the settings panel did not open again";
        quiet_screen();
        rows = text_runs(settled_screen(), options);
        if (rows.size() > 2) {
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(click_until_changed(rows[2].x + 5, centre_y(rows[2]), rows[2]));
                quiet_screen();
            }
        }
        for (int i = 0; i < 2; ++i) {
            press_button_of(weather_button);
            quiet_screen();
        }
        rest_pointer();
        const screenshot set_again = quiet_screen();
        auto r = visit_in_view("The view after a database reset, set again by hand", view());
        const int panel_changes = changed_pixels(after_reset, set_again, panel);
        r->check(panel_changes == 0, "the open settings panel shows the settings the reset left",
                 std::to_string(panel_changes) + " of its pixels changed when it was opened anew");
        screen_rect outside = view();
        const int view_changes = changed_pixels(after_reset, set_again, outside, panel);
        r->check(
            view_changes < 300,
            "the globe shows what the settings ask for (no grid labels, no weather icons left over)",
            std::to_string(view_changes) + " pixels changed when the grid and the weather were set again");
    }
    end_program();
}

}  // namespace
