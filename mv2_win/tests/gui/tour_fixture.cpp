#include "tour_fixture.h"

#include <algorithm>
#include <map>

namespace gui_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* agreement_title = "Mirovanta License";
constexpr const char* main_title = "Mirovanta";
// The program with its globe is slow in a sanitizer build on a busy machine.
constexpr auto slow = std::chrono::seconds(180);
// How long a window may take to come on top or take the keyboard once it is mapped.
constexpr auto settle = std::chrono::seconds(30);

bool dark(unsigned rgb) {
    return std::max({(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu}) < 110;
}

bool intersects(const screen_rect& a, const screen_rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool inside(const screen_rect& inner, const screen_rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string titles_of(Display* d, const std::vector<Window>& windows) {
    std::string s;
    for (Window w : windows) {
        const std::string title = window_title(d, w);
        s += (s.empty() ? "" : ", ") + (title.empty() ? describe(window_rect(d, w)) : "\"" + title + "\"");
    }
    return s;
}

// The program's window a top-level window of the screen holds (its frame's client), or the window itself.
Window client_in(Display* d, Window top) {
    for (Window w : managed_windows(d))
        if (frame_of(d, w) == top) return w;
    return top;
}

}  // namespace

std::vector<screen_rect> text_runs(const screenshot& shot, const screen_rect& area, int gap) {
    // Text, greyed text included, and the selection's colour behind a selected row.
    auto ink = [&](int x, int y) {
        const unsigned c = shot.at(x, y);
        return std::min({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) < 0xB0;
    };
    const int left = std::max(area.x, 0), right = std::min(area.x + area.width, shot.width);
    const int top = std::max(area.y, 0), bottom = std::min(area.y + area.height, shot.height);
    std::vector<screen_rect> runs;
    int line_top = -1;
    for (int y = top; y <= bottom; ++y) {
        bool any = false;
        for (int x = left; x < right && y < bottom && !any; ++x)
            any = ink(x, y);
        if (any && line_top < 0) line_top = y;
        if (any || line_top < 0) continue;
        // One line of text: its runs left to right.
        const int height = y - line_top;
        int run_left = -1, last = -1000;
        for (int x = left; x <= right; ++x) {
            bool column = false;
            for (int yy = line_top; yy < y && x < right && !column; ++yy)
                column = ink(x, yy);
            if (column) {
                if (x - last > gap) {
                    if (run_left >= 0) runs.push_back({run_left, line_top, last - run_left + 1, height});
                    run_left = x;
                }
                last = x;
            }
        }
        if (run_left >= 0) runs.push_back({run_left, line_top, last - run_left + 1, height});
        line_top = -1;
    }
    return runs;
}

std::vector<screen_rect> lowest_line(const screenshot& shot, const screen_rect& area) {
    auto runs = text_runs(shot, area);
    if (runs.empty()) return runs;
    const int y = runs.back().y;
    std::erase_if(runs, [y](const screen_rect& r) { return r.y != y; });
    return runs;
}

int pixels_off_fill(const screenshot& shot, const screen_rect& area) {
    std::map<unsigned, int> counts;
    int all = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, shot.height); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, shot.width); ++x) {
            ++counts[shot.at(x, y)];
            ++all;
        }
    int most = 0;
    for (const auto& [colour, n] : counts)
        most = std::max(most, n);
    return all - most;
}

void tour_fixture::SetUp() {
    app_fixture::SetUp();
    if (testing::Test::HasFatalFailure()) return;
    manager_ = std::make_unique<window_manager>(x_, home_);
    ASSERT_TRUE(manager_->ready()) << "the window manager did not take the screen over";
}

void tour_fixture::TearDown() {
    app_.reset();
    manager_.reset();
    app_fixture::TearDown();
}

void tour_fixture::begin_area(const std::string& area) {
    area_ = area;
    order_ = 0;
    forget_tour_area(area);
}

bool tour_fixture::start_program(bool visit_agreement) {
    Display* d = display();
    app_ = start_logging();
    const auto agreement = wait_window(d, agreement_title, slow);
    EXPECT_TRUE(agreement) << "no licence agreement on the first start\n" << app_->output();
    if (!agreement) return false;
    if (visit_agreement) {
        visit_window("Licence agreement", *agreement, kind::modal);
    } else {
        wait_until([&] { return has_input_focus(d, *agreement); }, settle);
    }
    tap_key(d, "Return");
    const auto frame = wait_window(d, main_title, slow);
    EXPECT_TRUE(frame) << app_->output();
    if (!frame) return false;
    main_ = *frame;
    EXPECT_TRUE(wait_until([&] { return log_has(home_, "first frame"); }, slow)) << read_file(home_.log());
    const auto view = settled_view(main_, slow);
    if (!view) return false;
    view_ = *view;
    // The menu bar's titles, once the bar is drawn at the window's final size.
    const bool titles = wait_until([&] { return read_menu_titles(grab_screen(d)) == 4; }, 60s);
    EXPECT_TRUE(titles) << "the menu bar shows File, Edit, Options and Help: " << menu_titles_.size()
                        << " titles in the strip above the view " << describe(view_);
    // A press held still and let go on the globe stops its own turning, so that the screen comes to rest.
    click_at(d, view_x(view_.width / 2), view_y(view_.height * 3 / 4));
    rest_pointer();
    return true;
}

std::size_t tour_fixture::read_menu_titles(const screenshot& shot) {
    // The runs of dark text in the strip above the view.
    const screen_rect client = window_rect(display(), main_);
    menu_titles_.clear();
    int run_start = -1, last_dark = -100;
    for (int x = client.x; x < client.x + client.width; ++x) {
        bool any = false;
        for (int y = client.y + 2; y < view_.y - 2 && !any; ++y)
            any = dark(shot.at(x, y));
        if (any) {
            if (x - last_dark > 10) {
                if (run_start >= 0) menu_titles_.push_back((run_start + last_dark) / 2);
                run_start = x;
            }
            last_dark = x;
        }
    }
    if (run_start >= 0) menu_titles_.push_back((run_start + last_dark) / 2);
    return menu_titles_.size();
}

void tour_fixture::end_program() {
    if (!app_) return;
    close_menus();
    close_window(display(), main_);
    EXPECT_EQ(app_->wait_exit(slow), 0) << app_->output();
    app_.reset();
}

std::pair<int, int> tour_fixture::tool_button(int row, int column) const {
    // The buttons are 23 pixels apart, the first 13 pixels right of the bar's title strip, each about 22
    // pixels square.
    return {view_x(tool_bar_origin_.first + 13 + 23 * column + 11),
            view_y(tool_bar_origin_.second + 23 * row + 11)};
}

void tour_fixture::click_tool_button(int row, int column) {
    const auto [x, y] = tool_button(row, column);
    click_at(display(), x, y);
}

void tour_fixture::rest_pointer() {
    move_pointer(display(), view_x(view_.width - 30), view_y(view_.height - 30));
}

namespace {

// Puts the pointer on the screen beside the rectangle; false when the rectangle leaves no room beside it.
bool move_pointer_off(Display* d, const screen_rect& r) {
    const screen_rect s = screen_area(d);
    const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    const std::pair<int, int> beside[] = {
        {r.x + r.width + 8, cy}, {r.x - 8, cy}, {cx, r.y + r.height + 8}, {cx, r.y - 8}};
    for (const auto& [x, y] : beside)
        if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height) {
            move_pointer(d, x, y);
            return true;
        }
    return false;
}

}  // namespace

std::unique_ptr<tour_record> tour_fixture::visit_window(const std::string& name, Window w, kind k,
                                                        bool titled) {
    Display* d = display();
    auto r = std::make_unique<tour_record>(area_, ++order_, name);
    // Looked at once the window manager and the toolkit are done placing it.
    const bool placed = wait_window_settled(d, w, slow, k != kind::unmanaged).has_value();
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    r->check(attrs.map_state == IsViewable, "it is mapped");
    r->check(placed, "the window manager has placed it", describe_window(d, w));
    const std::string title = window_title(d, w);
    if (titled) r->check(!title.empty(), "it has a title", "the window manager shows an empty title bar");
    r->check(wait_until([&] { return wholly_on_screen(d, w); }, 2s), "it lies wholly on the screen",
             "frame " + describe(frame_rect(d, w)) + " on a screen of " + describe(screen_area(d)));
    if (k != kind::unmanaged) {
        const bool on_top = wait_until(
            [&] {
                const auto order = stacking_order(d);
                return !order.empty() && order.back() == w;
            },
            settle);
        const auto order = stacking_order(d);
        const auto at = std::find(order.begin(), order.end(), w);
        r->check(on_top, "it is on top of the stacking order",
                 at == order.end()
                     ? "the window manager does not list it"
                     : "stacked under " + titles_of(d, std::vector<Window>(at + 1, order.end())) +
                           "; the window: " + describe_window(d, w) +
                           "; over it: " + describe_window(d, order.back()));
    }
    std::vector<Window> over;
    const auto nothing_over = [&] {
        over = windows_over(d, w);
        return over.empty();
    };
    // The pointer left where the click that opened the window was can rest on one of its controls, whose
    // tip the toolkit then shows over the window: that tip is the window's own. The pointer goes off the
    // window, where the screen has room, and what is still over it is another window.
    if (!wait_until(nothing_over, settle) && move_pointer_off(d, frame_rect(d, w)))
        wait_until(nothing_over, settle);
    std::vector<Window> over_clients;
    for (Window o : over)
        over_clients.push_back(client_in(d, o));
    r->check(over.empty(), "no other window lies over any part of it",
             titles_of(d, over_clients) + " over " + describe(frame_rect(d, w)));
    if (k == kind::tool_window || k == kind::modal) {
        const bool focused = wait_until([&] { return has_input_focus(d, w); }, settle);
        const auto active = active_window(d);
        r->check(focused, k == kind::modal ? "the modal dialog has the keyboard" : "it has the keyboard",
                 "the active window is " + (active ? titles_of(d, {*active}) : std::string("none")));
    }
    const screenshot shot = settled_screen();
    const screen_rect client = window_rect(d, w);
    r->check(pixels_off_fill(shot, client) > client.width * client.height / 200, "its contents are drawn",
             "the window shows one flat colour");
    r->note(describe_window(d, w));
    r->save(shot);
    return r;
}

std::unique_ptr<tour_record> tour_fixture::visit_menu(const std::string& name, Window menu) {
    Display* d = display();
    auto r = std::make_unique<tour_record>(area_, ++order_, name);
    const screen_rect m = window_rect(d, menu);
    const screen_rect s = screen_area(d);
    r->check(inside(m, s), "it lies wholly on the screen", describe(m));
    const auto over = windows_over(d, menu);
    r->check(over.empty(), "no other window lies over any part of it", titles_of(d, over));
    const screenshot shot = grab_screen(d);
    int text = 0;
    for (int y = m.y; y < m.y + m.height; ++y)
        for (int x = m.x; x < m.x + m.width; ++x)
            text += std::max({(shot.at(x, y) >> 16) & 0xFFu, (shot.at(x, y) >> 8) & 0xFFu,
                              shot.at(x, y) & 0xFFu}) < 0xC0;
    r->check(text > 100, "its items are drawn", std::to_string(text) + " pixels of text");
    std::string rows;
    for (int y : menu_items(menu))
        rows += " " + std::to_string(y);
    r->note("menu " + describe(m) + ", items at" + rows);
    r->save(shot);
    return r;
}

std::unique_ptr<tour_record> tour_fixture::visit_in_view(const std::string& name, const screen_rect& area,
                                                         const screenshot* seen) {
    Display* d = display();
    auto r = std::make_unique<tour_record>(area_, ++order_, name);
    r->check(inside(area, view_), "it lies wholly inside the view",
             describe(area) + " in the view " + describe(view_));
    const auto order = stacking_order(d);
    r->check(!order.empty() && order.back() == main_, "the main window is on top of the stacking order");
    std::vector<Window> over;
    for (Window o : windows_over(d, main_))
        if (intersects(window_rect(d, o), area)) over.push_back(client_in(d, o));
    r->check(over.empty(), "no window lies over it", titles_of(d, over));
    const screenshot shot = seen ? *seen : settled_screen();
    r->save(shot);
    return r;
}

std::set<Window> tour_fixture::mapped_popups() const {
    std::set<Window> popups;
    for (Window w : mapped_windows(display())) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display(), w, &attrs) && attrs.override_redirect) popups.insert(w);
    }
    return popups;
}

std::optional<Window> tour_fixture::open_menu(int index, bool ctrl) {
    Display* d = display();
    if (index < 0 || index >= static_cast<int>(menu_titles_.size())) return std::nullopt;
    const std::set<Window> before = mapped_popups();
    popups_before_ = before;
    if (ctrl) press_key(d, "Control_L", true);
    const int title_x = menu_titles_[static_cast<std::size_t>(index)];
    std::optional<Window> menu;
    // The menu opens below its title; a click that only gave the window the keyboard is made again.
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        click_at(d, title_x, (window_rect(d, main_).y + view_.y) / 2);
        wait_until(
            [&] {
                for (Window w : mapped_popups()) {
                    const screen_rect r = window_rect(d, w);
                    if (!before.count(w) && std::abs(r.y - view_.y) < 8 && r.x <= title_x &&
                        title_x < r.x + r.width)
                        menu = w;
                }
                return menu.has_value();
            },
            10s);
    }
    // Drawn: its rectangle holds still and its light ground covers it. Ctrl stays down until then, as the
    // program reads it while it fills the menu.
    if (menu) {
        screen_rect last;
        wait_until(
            [&] {
                const screen_rect now = window_rect(d, *menu);
                const screenshot shot = grab_screen(d);
                const bool same = now == last && window_rect(d, *menu) == now;
                last = now;
                long light = 0, all = 0;
                for (int y = now.y; y < now.y + now.height; ++y)
                    for (int x = now.x; x < now.x + now.width; ++x) {
                        const unsigned c = shot.at(x, y);
                        light += std::min({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) >= 0xE0;
                        ++all;
                    }
                return same && all > 0 && 2 * light > all;
            },
            30s);
    }
    if (ctrl) press_key(d, "Control_L", false);
    return menu;
}

std::vector<int> tour_fixture::menu_items(Window menu) {
    const screen_rect m = window_rect(display(), menu);
    const screenshot shot = grab_screen(display());
    std::vector<int> items;
    int first = -1;
    for (int y = m.y; y <= m.y + m.height; ++y) {
        bool text = false;
        for (int x = m.x + 8; x < m.x + m.width - 8 && y < m.y + m.height && !text; ++x) {
            // An item's text, or the whole row of the item under the pointer in the selection's colour.
            const unsigned c = shot.at(x, y);
            text = std::min({(c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu}) < 0xB0;
        }
        if (text && first < 0) first = y;
        if (!text && first >= 0) {
            // A separator is a line, an item a few pixels high.
            if (y - first >= 5) items.push_back((first + y) / 2);
            first = -1;
        }
    }
    return items;
}

bool tour_fixture::choose_item(Window menu, int item) {
    const auto items = menu_items(menu);
    if (item < 0 || item >= static_cast<int>(items.size())) return false;
    const screen_rect m = window_rect(display(), menu);
    move_pointer(display(), m.x + 40, items[static_cast<std::size_t>(item)]);
    // The menu selects the item under the pointer; the click then takes it.
    click_at(display(), m.x + 41, items[static_cast<std::size_t>(item)]);
    return true;
}

std::optional<Window> tour_fixture::open_submenu(Window parent, int item) {
    const std::set<Window> before = mapped_popups();
    const auto items = menu_items(parent);
    if (item < 0 || item >= static_cast<int>(items.size())) return std::nullopt;
    const screen_rect p = window_rect(display(), parent);
    const int y = items[static_cast<std::size_t>(item)];
    std::optional<Window> menu;
    int step = 0;
    // The menu keeps a nested menu open while the pointer may be on its way to it, until the pointer
    // moves again: it is moved a little now and then, as a hand does.
    wait_until(
        [&] {
            if (step++ % 25 == 0) move_pointer(display(), p.x + 40 + (step / 25) % 4, y);
            for (Window w : mapped_popups())
                if (!before.count(w) && w != parent) menu = w;
            return menu.has_value();
        },
        30s);
    if (menu) {
        screen_rect last;
        wait_until(
            [&] {
                const screen_rect now = window_rect(display(), *menu);
                const bool same = now == last;
                last = now;
                return same;
            },
            5s);
        // The nested menu opened before closes once the pointer has left its item.
        wait_until(
            [&] {
                const auto now = mapped_popups();
                for (Window w : before)
                    if (w != parent && !popups_before_.count(w) && now.count(w)) return false;
                return true;
            },
            5s);
        settled_screen();
    }
    return menu;
}

bool tour_fixture::close_menus() {
    Display* d = display();
    auto open = [&] {
        for (Window w : mapped_popups())
            if (!popups_before_.count(w)) return true;
        return false;
    };
    for (int i = 0; i < 4 && open(); ++i) {
        tap_key(d, "Escape");
        wait_until([&] { return !open(); }, 2s);
    }
    return wait_until([&] { return !open(); }, 10s);
}

std::optional<Window> tour_fixture::new_window_after(const std::function<void()>& action,
                                                     std::chrono::milliseconds limit) {
    const auto before = managed_windows(display());
    action();
    const auto shown = wait_new_window(display(), before, limit);
    // What the caller measures of it is its settled place.
    if (shown) wait_window_settled(display(), *shown, slow);
    return shown;
}

bool tour_fixture::gone(Window w) {
    return wait_until(
        [&] {
            XWindowAttributes attrs{};
            const auto managed = managed_windows(display());
            return std::find(managed.begin(), managed.end(), w) == managed.end() ||
                   !XGetWindowAttributes(display(), w, &attrs) || attrs.map_state != IsViewable;
        },
        30s);
}

bool tour_fixture::dismiss(Window w, const char* key) {
    Display* d = display();
    if (!has_input_focus(d, w)) {
        // The keyboard goes where the user clicks: the dialog's title bar.
        const screen_rect f = frame_rect(d, w);
        const screen_rect c = window_rect(d, w);
        if (c.y > f.y + 4) click_at(d, f.x + f.width / 2, f.y + (c.y - f.y) / 2);
        wait_until([&] { return has_input_focus(d, w); }, settle);
    }
    tap_key(d, key);
    if (gone(w)) return true;
    close_window(d, w);
    return gone(w);
}

screenshot tour_fixture::settled_screen() {
    return screen_unchanged_for(400ms, 10s);
}

screenshot tour_fixture::screen_unchanged_for(std::chrono::milliseconds quiet,
                                              std::chrono::milliseconds limit) {
    screenshot last = grab_screen(display());
    auto changed_at = std::chrono::steady_clock::now();
    wait_until(
        [&] {
            screenshot now = grab_screen(display());
            if (now.pixels != last.pixels) {
                last = std::move(now);
                changed_at = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - changed_at > quiet;
        },
        limit);
    return last;
}

}  // namespace gui_test
