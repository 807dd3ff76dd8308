// A process as the application starts it: a sample server on 127.0.0.1 named by the registry as the
// maker's server, a database, log file and configuration folder of the test's own, and the UI loop pumped
// by the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/camera_state.h"
#include "engine/engine_mode.h"
#include "engine/engine_startup.h"
#include "engine/tests/engine_test_layers.h"
#include "engine/tests/hooks_kept.h"
#include "engine/tests/process_reset.h"
#include "engine/tests/view_state_kept.h"
#include "foundation/db/database.h"
#include "foundation/log.h"
#include "platform/os/keys.h"
#include "platform/os/registry.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/links.h"
#include "store/server_session.h"
#include "store/splash_status.h"
#include "store/time_zones.h"
#include "test_support/sample_site.h"
#include "test_support/temp_database.h"

class engine_lifecycle : public sample_site_test {
  protected:
    void SetUp() override {
        previous_loop_ = current_ui_loop();
        set_current_ui_loop(&loop_);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        point_at_server(http_->base_url());
        logging_enabled = true;
        log_open(dir_ + "/mirovanta_log.txt");
        reset_app_settings_variables();
        http_->clear_requests();
        http_->clear_faults();
        test_engine_services().message_dialog = [this](const std::string& text, int) {
            notices_.push_back(text);
        };
    }
    void TearDown() override {
        end_run();
        set_key_state_reader(nullptr);
        log_close();
        logging_enabled = false;
        db::close_all_connections();
        set_current_ui_loop(previous_loop_);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // The registry names the server the links table falls back to.
    static void point_at_server(const std::string& base) {
        registry_key key(registry_root::current_user);
        ASSERT_TRUE(key.open("Software\\Corvane\\Mirovanta", registry_access::write));
        ASSERT_TRUE(key.write_string("server_base", base));
        ASSERT_TRUE(key.write_string("image_prefix", base + "media/images/"));
    }

    // What a process leaves behind when it ends, so the next start in the same test begins afresh.
    void end_run() { end_process_run(false); }

    std::vector<std::string> log_lines() const {
        std::ifstream in(dir_ + "/mirovanta_log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines that begin with one of `wanted`, in the log's order.
    std::vector<std::string> logged_among(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const std::string& line : log_lines())
            for (const std::string& w : wanted)
                if (line.starts_with(w)) out.push_back(w);
        return out;
    }
    // Runs the UI loop, its clock following the wall clock, until the condition holds (work of other
    // threads among it); false after about 60 s.
    bool run_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            loop_.advance(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    bool logged(const std::string& text) const {
        for (const std::string& line : log_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // A start wires the hooks and sets the mode; the next test finds them as they were.
    hooks_kept hooks_;
    // The program's data layers, which a start-up loads and a reset unloads.
    engine_test_layers layers_;
    // And the camera and the pyramid's place under it, which the renders of a started engine move.
    view_state_kept view_state_;
    headless_loop loop_{true};
    ui_loop* previous_loop_ = nullptr;
    test_support::temp_database database_{"mirovanta2.db"};
    std::string dir_ = database_.folder();
    std::vector<std::string> notices_;
};
