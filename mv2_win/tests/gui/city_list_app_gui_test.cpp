// The real program: the location list opened with its accelerator, a far city found by typing its name,
// and a double click on its row that turns the globe to the city; the camera the program stores at its
// exit shows where the view's centre went.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>

#include "app_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

constexpr const char* agreement_title = "Mirovanta License";
constexpr const char* main_title = "Mirovanta";
constexpr const char* list_title = "Locations";  // the sample server's text of "llist:title"

// The program's database, read and written while the program is not running.
class database {
  public:
    explicit database(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) close();
    }
    ~database() { close(); }
    bool ok() const { return db_ != nullptr; }
    bool exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Every row of the query, each column as text; one text parameter when given.
    std::vector<std::vector<std::string>> rows(const std::string& sql, const std::string* param = nullptr) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
        if (param) sqlite3_bind_text(st, 1, param->c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* text = sqlite3_column_text(st, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }

  private:
    void close() {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    sqlite3* db_ = nullptr;
};

struct far_city {
    std::string name;
    double latitude = 0, longitude = 0;
};

// A listed city near the date line, its name of plain letters and blanks (typed key by key) and the only
// listed name that begins so, so that typing it leaves one row.
std::optional<far_city> pick_far_city(database& db) {
    for (const auto& row : db.rows(
             "select name, latitude, longitude from cities, countries where country=id and "
             "abs(longitude) > 150 and abs(latitude) < 60 and name not glob '*[^A-Za-z ]*' order by name")) {
        const std::string& name = row[0];
        if (db.rows("select count(*) from cities, countries where country=id and name like ? || '%'",
                    &name)[0][0] == "1")
            return far_city{name, std::stod(row[1]), std::stod(row[2])};
    }
    return std::nullopt;
}

double stored_setting(database& db, const char* id) {
    const std::string key = id;
    const auto rows = db.rows("select value from app_settings where id=?", &key);
    return rows.empty() ? std::nan("") : std::stod(rows[0][0]);
}

// The gap between two angles, whatever whole turns lie between them.
double angle_gap(double a, double b) {
    const double turn = 2 * std::numbers::pi;
    const double d = std::fmod(std::abs(a - b), turn);
    return std::min(d, turn - d);
}

bool dark(unsigned rgb) {
    return std::max({(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu}) < 100;
}

// The rows of the area holding dark (text) pixels, as runs of screen lines: the column header's text first,
// then one run per list row.
std::vector<std::pair<int, int>> text_runs(const screenshot& s, const screen_rect& area) {
    std::vector<std::pair<int, int>> runs;
    bool inside = false;
    for (int y = area.y; y < area.y + area.height; ++y) {
        bool any = false;
        for (int x = area.x; x < area.x + area.width && !any; ++x)
            any = dark(s.at(x, y));
        if (any && !inside) runs.emplace_back(y, y);
        if (any) runs.back().second = y;
        inside = any;
    }
    return runs;
}

// The window or one of its children holds the keyboard.
bool has_focus(Display* d, Window top) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    for (Window w = focus; w > PointerRoot;) {
        if (w == top) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        w = parent == root ? 0 : parent;
    }
    return false;
}

// Pixels of the area in the selection's blue.
int selected_pixels(const screenshot& s, const screen_rect& area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const unsigned rgb = s.at(x, y);
            n += ((rgb >> 16) & 0xFFu) < 120 && (rgb & 0xFFu) > 180 ? 1 : 0;
        }
    return n;
}

void type_text(Display* d, const std::string& text) {
    for (char c : text) {
        const char name[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(c))), 0};
        tap_key(d, c == ' ' ? "space" : name);
    }
}

class city_list_app_test : public app_fixture {};

TEST_F(city_list_app_test, a_double_click_on_a_far_city_turns_the_globe_to_it) {
    Display* d = x_.display();
    // The first start takes the agreement and the server's cities; the test then puts the camera on
    // latitude 0, longitude 0 and stops the globe's own turning, so that the city lies beyond the horizon.
    {
        auto app = start_logging();
        ASSERT_TRUE(wait_window(d, agreement_title)) << app->output();
        tap_key(d, "Return");
        const auto frame = wait_window(d, main_title);
        ASSERT_TRUE(frame) << app->output();
        ASSERT_TRUE(
            wait_until([&] { return read_file(home_.log()).find("first frame") != std::string::npos; }, 180s))
            << read_file(home_.log());
        close_window(d, *frame);
        ASSERT_EQ(app->wait_exit(60s), 0) << app->output();
    }
    far_city city;
    {
        database db(home_.database());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(
            db.exec("replace into app_settings (id, value) values ('camera_theta', 0), ('camera_phi', 0), "
                    "('auto_rotation_delta', 0)"));
        const auto picked = pick_far_city(db);
        ASSERT_TRUE(picked) << "the sample cities hold none near the date line";
        city = *picked;
    }
    std::filesystem::remove(home_.log());

    auto app = start_logging();
    const auto frame = wait_window(d, main_title);
    ASSERT_TRUE(frame) << app->output();
    ASSERT_TRUE(
        wait_until([&] { return read_file(home_.log()).find("first frame") != std::string::npos; }, 180s))
        << read_file(home_.log());
    ASSERT_TRUE(settled_view(*frame));
    const screen_rect main = window_rect(d, *frame);
    // Without a window manager the keyboard follows the pointer.
    move_pointer(d, main.x + main.width / 2, main.y + main.height / 2);

    press_key(d, "Control_L", true);
    tap_key(d, "l");
    press_key(d, "Control_L", false);
    const auto list = wait_window(d, list_title, 60s);
    ASSERT_TRUE(list) << "Ctrl+L opened no location list\n" << app->output();
    // Clicked once it has its last size, and typed into once the program has taken the click.
    const auto settled = wait_window_settled(d, *list);
    ASSERT_TRUE(settled) << describe_window(d, *list);
    const screen_rect r = *settled;
    // The window's own layout: the search box 115 pixels above the lower edge, the list above it with its
    // first column (width - 42) / 2 wide.
    move_pointer(d, r.x + 40, r.y + r.height - 103);
    press_button(d, 1, true);
    press_button(d, 1, false);
    ASSERT_TRUE(ping_window(d, *list));
    type_text(d, city.name);
    const screen_rect first_column{r.x + 14, r.y + 4, (r.width - 42) / 2 - 20, r.height - 140};
    std::vector<std::pair<int, int>> runs;
    ASSERT_TRUE(wait_until(
        [&] {
            runs = text_runs(grab_screen(d), first_column);
            // A window still being drawn can show one dark block: two lines of text are wanted.
            return runs.size() == 2 && std::all_of(runs.begin(), runs.end(), [](const auto& run) {
                       return run.second - run.first < 30;
                   });
        },
        60s))
        << "the list did not narrow to the header and " << city.name << "'s row: " << runs.size()
        << " text rows";

    const screenshot before = still_screen();
    const int row_y = (runs[1].first + runs[1].second) / 2;
    const screen_rect row{first_column.x, runs[1].first, first_column.width,
                          runs[1].second - runs[1].first + 1};
    move_pointer(d, first_column.x + 10, row_y);
    auto click = [d] {
        press_button(d, 1, true);
        press_button(d, 1, false);
    };
    // The list takes clicks only once it has laid out its new rows, which a loaded machine may delay: the
    // row is clicked until it shows selected, then double-clicked.
    ASSERT_TRUE(wait_until(
        [&] {
            click();
            return wait_until([&] { return selected_pixels(grab_screen(d), row) > 50; }, 5s);
        },
        120s))
        << "the row never showed selected";
    click();
    click();
    EXPECT_TRUE(wait_until([&] { return changed_pixels(before, grab_screen(d), main, r) > 20000; }, 120s))
        << "the globe did not turn";
    still_screen().save_png(shot_path("city_list_go_to_city"));

    // The other tool windows open too: none of them keeps the program running once its main window closes.
    for (const auto& [key, title] :
         {std::pair{"w", "Webcams"}, {"f", "Favorite Views"}, {"d", "Daylight Animation"}}) {
        // A click on the stars beside the globe gives the main window the keyboard back.
        move_pointer(d, main.x + main.width - 60, main.y + main.height - 60);
        press_button(d, 1, true);
        press_button(d, 1, false);
        EXPECT_TRUE(wait_until([&] { return has_focus(d, *frame); }, 30s))
            << "the main window never took the keyboard";
        press_key(d, "Control_L", true);
        tap_key(d, key);
        press_key(d, "Control_L", false);
        EXPECT_TRUE(wait_window(d, title, 60s)) << "Ctrl+" << key << " opened no window " << title;
    }
    close_window(d, *frame);
    ASSERT_EQ(app->wait_exit(60s), 0) << app->output();
    database db(home_.database());
    ASSERT_TRUE(db.ok());
    // The camera turns by minus the longitude and tilts by minus the latitude to face a place.
    const double rotation = stored_setting(db, "camera_theta");
    const double tilt = stored_setting(db, "camera_phi");
    const double to_radians = std::numbers::pi / 180;
    EXPECT_LT(angle_gap(rotation, -city.longitude * to_radians), 0.02)
        << city.name << " at longitude " << city.longitude << "; the camera's rotation " << rotation;
    EXPECT_NEAR(tilt, -city.latitude * to_radians, 0.02)
        << city.name << " at latitude " << city.latitude << "; the camera's tilt " << tilt;
}

}  // namespace
