// What a test of the real program starts from: its own X server, a private home, and the sample server with
// fresh sample data that the program talks to.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"
#include "x_session.h"

namespace gui_test {

// A window's rectangle as the program stored it under its id, when it did.
inline std::optional<screen_rect> stored_window(const std::string& database, const std::string& id) {
    sqlite3* db = nullptr;
    std::optional<screen_rect> r;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select left, top, right, bottom from window_loc where id=?", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const int l = sqlite3_column_int(st, 0), t = sqlite3_column_int(st, 1);
            r = screen_rect{l, t, sqlite3_column_int(st, 2) - l, sqlite3_column_int(st, 3) - t};
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return r;
}

inline std::optional<screen_rect> stored_main_window(const std::string& database) {
    return stored_window(database, "main_window");
}

// Stores the main window's rectangle as the program does; false when the database took nothing.
inline bool store_main_window(const std::string& database, const screen_rect& r) {
    sqlite3* db = nullptr;
    bool stored = false;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "replace into window_loc (id, left, top, right, bottom) "
                               "values ('main_window', ?, ?, ?, ?)",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(st, 1, r.x);
            sqlite3_bind_int(st, 2, r.y);
            sqlite3_bind_int(st, 3, r.x + r.width);
            sqlite3_bind_int(st, 4, r.y + r.height);
            stored = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return stored;
}

// The rectangle as WIDTHxHEIGHT+X+Y.
inline std::string describe(const screen_rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// The numeric settings of the ids as the program stored them; an id not stored is left out.
inline std::map<std::string, double> stored_settings(const std::string& database,
                                                     const std::vector<std::string>& ids) {
    std::map<std::string, double> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const auto& id : ids) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "select value from app_settings where id=?", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) values[id] = sqlite3_column_double(st, 0);
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return values;
}

// Stores a numeric setting the way the program keeps it, for the next start to load.
inline bool store_setting(const std::string& database, const std::string& id, double value) {
    sqlite3* db = nullptr;
    bool stored = false;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "insert or replace into app_settings (id, value) values (?, ?)", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, value);
            stored = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return stored;
}

// How often the text holds what.
inline std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Globe pixels are lit: the view's background is black and its stars are single points.
inline bool lit(unsigned rgb) {
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::max({r, g, b}) > 24;
}

// A pixel of the globe by its colour rather than its brightness, so that the night side counts as much as the
// day: the ocean is blue with little red or green, by night too; land leans to red or green; cloud, ice and
// sunlit land are bright. The sky is black with single-point stars, and its haze is a bluish grey that is
// none of these.
inline bool on_globe(unsigned rgb) {
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const bool ocean = b >= 16 && r + g <= b / 2;
    const bool land = r >= b + 8 || g >= b + 8;
    return ocean || land || std::max({r, g, b}) > 60;
}

// The globe shows at the point: most of the 9 x 9 pixels around it are the globe's, which no star is.
inline bool globe_at(const screenshot& s, int x, int y) {
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            n += on_globe(s.at(x + dx, y + dy)) ? 1 : 0;
    return n >= 81 * 3 / 4;
}

// The globe's area within the rectangle. The few stars stay as they are while the disc grows and shrinks
// with the square of its radius, whichever side of it faces the view, day or night, land or sea.
inline int globe_area(const screenshot& s, const screen_rect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            n += on_globe(s.at(x, y)) ? 1 : 0;
    return n;
}

// The top of the globe view in a screenshot of the main window: the first row below the menu bar whose pixels
// at both ends of the frame are darker than the bar's light grey. Stars and the clouds' haze may lie at the
// view's edges, whichever way the globe faces at the hour. -1 when there is none.
inline int view_top_below_menu_bar(const screenshot& s, const screen_rect& frame) {
    const auto below_the_bar = [](unsigned rgb) {
        return std::max({(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu}) < 0xA0;
    };
    for (int y = frame.y + 1; y < frame.y + frame.height / 2; ++y)
        if (below_the_bar(s.at(frame.x + 2, y)) && below_the_bar(s.at(frame.x + frame.width - 3, y)))
            return y;
    return -1;
}

// The face of a dialog as the toolkit's theme paints it.
constexpr unsigned dialog_face = 0xF6F5F4;

// The dialog shows drawn in the screenshot: most of its area is the dialog's face, with dark text on it. A
// window mapped but not yet painted shows black there, or whatever lay under it.
inline bool dialog_drawn(const screenshot& s, const screen_rect& r) {
    int face = 0, ink = 0, area = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, s.height); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, s.width); ++x) {
            const unsigned c = s.at(x, y) & 0xFFFFFF;
            ++area;
            face += c == dialog_face ? 1 : 0;
            ink += std::max({c >> 16, (c >> 8) & 0xFFu, c & 0xFFu}) < 0x60 ? 1 : 0;
        }
    return area > 0 && face * 2 >= area && ink >= 20;
}

// The screen once the dialog shows drawn on it, so that its picture shows what it is kept for; empty when
// it did not within the limit.
inline std::optional<screenshot> screen_with_dialog_drawn(
    Display* d, Window dialog, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<screenshot> drawn;
    wait_until(
        [&] {
            screenshot s = grab_screen(d);
            if (!dialog_drawn(s, window_rect(d, dialog))) return false;
            drawn = std::move(s);
            return true;
        },
        limit);
    return drawn;
}

inline bool log_has(const temp_home& home, const std::string& line) {
    return read_file(home.log()).find(line) != std::string::npos;
}

// How many pixels of the area differ between two screenshots, leaving out those inside `front` (a window in
// front of the area).
inline int changed_pixels(const screenshot& a, const screenshot& b, const screen_rect& area,
                          const screen_rect& front = {}) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const bool hidden =
                x >= front.x && x < front.x + front.width && y >= front.y && y < front.y + front.height;
            n += !hidden && a.at(x, y) != b.at(x, y) ? 1 : 0;
        }
    return n;
}

// The instant the program's clock starts from in a test that names none of its own (UTC). The environment's
// MIROVANTA_TEST_INSTANT, in the same form, names another for a whole run; a test that names its own
// instants keeps them.
constexpr const char* default_instant = "2026-06-15 12:41:36";
constexpr const char* instant_variable = "MIROVANTA_TEST_INSTANT";

// A frame the program showed, as its log names it: its size and where it lies in the top-level window.
struct logged_frame {
    int width = 0, height = 0, x = 0, y = 0;
};
// The last frame the log names; the program names one each time the size or the place changes.
inline std::optional<logged_frame> last_logged_frame(const std::string& log) {
    static const std::regex line("frame ([0-9]+)x([0-9]+) at (-?[0-9]+),(-?[0-9]+)");
    std::optional<logged_frame> last;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        last =
            logged_frame{std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])};
    return last;
}

class app_fixture : public testing::Test {
  protected:
    // The X server's screen size: a test of where windows go may ask for a smaller screen.
    explicit app_fixture(int screen_width = 1280, int screen_height = 1024)
        : x_(screen_width, screen_height) {}

    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "Xvfb did not start";
        ASSERT_GT(server_.start(), 0);
        // Without it the program would run on the machine's clock, and the test at whatever hour that is.
        ASSERT_TRUE(std::filesystem::exists(faketime_library)) << faketime_library << " is missing: faketime";
        const std::optional<std::time_t> at = instant();
        ASSERT_TRUE(at) << instant_variable << " is not YYYY-MM-DD HH:MM:SS in UTC";
        home_.run_at(*at);
        sample::sample_options options;
        options.base_url = server_.base_url();
        // The sample data's times are reckoned from the program's now: quakes of the last hours, the
        // clouds' history, forecasts from today.
        options.now = home_.clock()->now();
        data_ = std::make_unique<sample::sample_data>(options);
        data_->install(resources_);
        home_.point_at_server(server_.base_url());
    }

    // The instant the program's clock starts from; a test about the clock names its own.
    virtual std::optional<std::time_t> instant() const {
        const char* named = std::getenv(instant_variable);
        return parse_instant(named && *named ? named : default_instant);
    }

    std::string shot_path(const std::string& name) const {
        return std::string(MIROVANTA_BINARY_DIR) + "/" + name + ".png";
    }

    // Starts the program with C held so that it logs, and lets C go once the log exists.
    std::unique_ptr<app_process> start_logging(const std::vector<std::string>& args = {},
                                               const std::vector<std::string>& extra_env = {},
                                               const std::string& working_dir = {}) {
        press_key(x_.display(), "c", true);
        auto app = std::make_unique<app_process>(x_, home_, args, working_dir, extra_env);
        const bool logged =
            wait_until([&] { return std::filesystem::exists(home_.log()) || !app->running(); });
        press_key(x_.display(), "c", false);
        EXPECT_TRUE(logged);
        return app;
    }

    // The screen once it has stopped changing: unchanged for three times the longest gap seen between two
    // changes (at least half a second), so a slow build's slow frames are not taken for rest.
    screenshot still_screen() {
        using namespace std::chrono_literals;
        using clock = std::chrono::steady_clock;
        screenshot last = grab_screen(x_.display());
        auto changed_at = clock::now();
        clock::duration longest_gap{};
        screenshot now;
        const bool still = wait_until(
            [&] {
                now = grab_screen(x_.display());
                const auto t = clock::now();
                if (now.pixels != last.pixels) {
                    longest_gap = std::max(longest_gap, t - changed_at);
                    last = now;
                    changed_at = t;
                    return false;
                }
                return t - changed_at > std::max<clock::duration>(500ms, 3 * longest_gap);
            },
            180s);
        EXPECT_TRUE(still) << "the view never came to rest";
        return now;
    }

    // The screen at rest again after something that changes it: a busy program may not have begun to change
    // it yet, and an unchanged screen is not yet the answer.
    screenshot still_screen_changed_from(const screenshot& before) {
        using namespace std::chrono_literals;
        EXPECT_TRUE(wait_until([&] { return grab_screen(x_.display()).pixels != before.pixels; }, 60s))
            << "the screen never changed";
        return still_screen();
    }

    // The globe view on the screen once the window manager and the program are done with the main window:
    // its final rectangle, then a frame the program drew that fills it below the menu bar. Nothing is taken
    // from a moment's layout. Empty when that did not come within the limit; the program must log.
    std::optional<screen_rect> settled_view(Window main,
                                            std::chrono::milliseconds limit = std::chrono::seconds(180)) {
        using clock = std::chrono::steady_clock;
        Display* d = x_.display();
        const auto end = clock::now() + limit;
        const auto left = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
        };
        for (;;) {
            const auto settled = wait_window_settled(d, main, left());
            EXPECT_TRUE(settled) << "the main window never held still";
            if (!settled) return std::nullopt;
            const screen_rect r = *settled;
            std::optional<screen_rect> view;
            bool moved = false;
            wait_until(
                [&] {
                    const auto f = last_logged_frame(read_file(home_.log()));
                    if (f && f->x + f->width == r.width && f->y + f->height == r.height)
                        view = screen_rect{r.x + f->x, r.y + f->y, f->width, f->height};
                    moved = window_rect(d, main) != r;
                    return view || moved;
                },
                left());
            if (view && !moved) return view;
            if (!moved) {
                ADD_FAILURE() << "no frame drawn at the window's size " << r.width << " x " << r.height
                              << "\n"
                              << read_file(home_.log());
                return std::nullopt;
            }
        }
    }

    x_server x_;
    temp_home home_;
    sample::resource_set resources_;
    sample::server server_{resources_};
    std::unique_ptr<sample::sample_data> data_;
};

// A fixture's tests run twice: on the bare X server, and under a real window manager that frames, places and
// focuses the windows.
template <class Fixture>
class under_window_manager : public Fixture, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        if (testing::Test::HasFatalFailure() || !this->GetParam()) return;
        manager_ = std::make_unique<window_manager>(this->x_, this->home_);
        ASSERT_TRUE(manager_->ready()) << "the window manager did not take the screen over";
    }
    void TearDown() override {
        manager_.reset();
        Fixture::TearDown();
    }
    std::unique_ptr<window_manager> manager_;
};

inline std::string window_manager_name(const testing::TestParamInfo<bool>& info) {
    return info.param ? "openbox" : "no_window_manager";
}

}  // namespace gui_test
