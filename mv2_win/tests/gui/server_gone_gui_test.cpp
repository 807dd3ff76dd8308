// A server that goes away while the program runs: the user is told within the minute's check, and told
// again when it answers once more; layers switched on meanwhile open no empty legend strips, and get what
// they asked for once it answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "menu_bar_fixture.h"

namespace {

using namespace gui_test;
using namespace std::chrono_literals;

// The sample texts of the two states.
constexpr const char* gone_line = "status message: Server not reachable";
constexpr const char* back_line = "status message: Connected to server";
// The server is asked once a minute, and the state shown at the next five-second tick.
constexpr auto one_check = 150s;

class server_gone_gui_test : public menu_bar_fixture {
  protected:
    std::size_t logged(const char* line) { return occurrences(read_file(home_.log()), line); }
    // The status text's yellow in the view's bottom-left corner, where the program writes it.
    bool status_written(const screen_rect& frame, const std::string& picture) {
        const screenshot shot = grab_screen(x_.display());
        int yellow = 0;
        for (int y = frame.y + frame.height - 30; y < frame.y + frame.height; ++y)
            for (int x = frame.x; x < frame.x + 240; ++x) {
                const unsigned c = shot.at(x, y);
                yellow += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) < 120;
            }
        if (yellow < 20) return false;
        shot.save_png(shot_path(picture));
        return true;
    }
    // Whether a request the server took since it came back was answered in full and is of the kind.
    bool served_since_back(const std::function<bool(const sample::request_record&)>& kind) {
        for (const auto& request : server_.requests())
            if (request.status == 200 && kind(request)) return true;
        return false;
    }
    // The feed package of the layer's link.
    std::function<bool(const sample::request_record&)> feed(const char* link) {
        return [name = data_->links().at(link)](const sample::request_record& request) {
            return request.script == "data_chain.php" && param(request, "resid") == name;
        };
    }
    static std::string param(const sample::request_record& request, const char* name) {
        const auto it = request.params.find(name);
        return it == request.params.end() ? std::string() : it->second;
    }
    // A frame of the cloud history: a file of the clouds' type that is not their list.
    std::function<bool(const sample::request_record&)> cloud_frame() {
        return [list = data_->links().at("cloud_hist_list")](const sample::request_record& request) {
            return request.script == "data_chain.php" && param(request, "type") == "clouds_500m" &&
                   param(request, "resid") != list;
        };
    }
    // Cloud white over the middle of the view, where the globe is (the sample clouds cover some of it
    // whichever side faces the view; without them a few stars at most are that light).
    bool clouds_shown(const screen_rect& frame) {
        const screenshot shot = grab_screen(x_.display());
        int white = 0;
        for (int y = frame.y + frame.height / 4; y < frame.y + frame.height * 3 / 4; ++y)
            for (int x = frame.x + frame.width / 4; x < frame.x + frame.width * 3 / 4; ++x) {
                const unsigned c = shot.at(x, y);
                const unsigned low = std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF});
                const unsigned high = std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF});
                white += low >= 150 && high - low <= 40;
            }
        if (white < 1000) return false;
        shot.save_png(shot_path("server_back_clouds"));
        return true;
    }
    void press_at(int x, int y) {
        move_pointer(x_.display(), x, y);
        press_button(x_.display(), 1, true);
        press_button(x_.display(), 1, false);
    }
};

TEST_F(server_gone_gui_test, a_server_that_stops_answering_is_announced_and_so_is_its_return) {
    std::unique_ptr<app_process> app;
    const auto frame = start_first_time(app);
    ASSERT_TRUE(frame) << app->output();
    const screen_rect r = window_rect(x_.display(), *frame);
    int top = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            top = view_top_below_menu_bar(grab_screen(x_.display()), r);
            return top > r.y;
        },
        60s))
        << "no view below the menu bar";
    const int port = server_.port();
    server_.stop();
    EXPECT_EQ(logged(gone_line), 0u) << read_file(home_.log());

    // The earthquakes, clouds and icebergs switched on with no server: their buttons take the press, and no
    // legend opens as an empty strip (the screens are kept to be looked at).
    const auto button_at = [&](int row, int column) {
        return std::pair{r.x + 5 + 13 + 23 * column + 11, top + 5 + 23 * row + 11};
    };
    for (const auto& [row, column] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{3, 2}}) {
        const auto [x, y] = button_at(row, column);
        press_at(x, y);
    }
    move_pointer(x_.display(), r.x + r.width / 2, r.y + r.height / 2);

    ASSERT_TRUE(wait_until([&] { return logged(gone_line) > 0 || !app->running(); }, one_check))
        << "no notice that the server went away\n"
        << read_file(home_.log());
    ASSERT_TRUE(app->running());
    EXPECT_TRUE(wait_until([&] { return status_written(r, "server_gone"); }, 30s))
        << "the notice is not in the view";

    const std::size_t back_before = logged(back_line);
    server_.clear_requests();
    ASSERT_EQ(server_.start(port), port);
    EXPECT_TRUE(wait_until([&] { return logged(back_line) > back_before || !app->running(); }, one_check))
        << "no notice that the server answers again\n"
        << read_file(home_.log());
    EXPECT_TRUE(wait_until([&] { return status_written(r, "server_back"); }, 30s))
        << "the notice is not in the view";
    EXPECT_EQ(logged(gone_line), 1u) << "told once that it went away";

    // What the layers asked for while the server was away comes now: the cloud list and then its frames,
    // which cover the globe again, and the icebergs' feed, which the layer asks for only as it is switched
    // on.
    EXPECT_TRUE(wait_until([&] { return served_since_back(cloud_frame()); }, 60s)) << "no cloud frame";
    EXPECT_TRUE(wait_until([&] { return clouds_shown(r); }, 60s)) << "no clouds on the globe";
    EXPECT_TRUE(served_since_back(feed("icebergs"))) << "no iceberg feed";

    close_window(x_.display(), *frame);
    EXPECT_EQ(app->wait_exit(), 0) << app->output();
}

}  // namespace
