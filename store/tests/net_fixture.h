// A database, the loopback sample server with the links pointing at it, an internet session, a thread
// pool and a headless UI loop on a manual clock: the setting of every server-exchange test.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "foundation/thread_pool.h"
#include "platform/ui_loop/headless_loop.h"
#include "sample_server/sample_server.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/server_session.h"
#include "store/tests/store_fixture.h"

namespace net_test {

// A compact XML document for the sample server to serve as a bz2 package.
inline std::string package(const std::string& xml) {
    return sample::bz2_compress(xml);
}

class server_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        set_current_ui_loop(&loop_);
        set_active_requests_enabled(true);
        thread_pool::instance().set_thread_count(3);
        // The network counts as up: the minute's probe must not depend on the machine's interfaces.
        internet_probe = [] { return true; };
        server_.start();
        point_links_at_server(true);
        open_internet_session_with({});
    }
    void TearDown() override {
        connection_monitor::destroy_instance();
        internet_probe = [] { return probe_internet(); };
        destroy_thread_pool();
        set_active_requests_enabled(true);
        close_internet_handles();
        server_.stop();
        reset_session();
        reset_links();
        reset_app_settings_variables();
        set_current_ui_loop(nullptr);
        store_db_test::TearDown();
    }
    // The first links load of the run picks the server base; with_images adds the image prefix, and with
    // it a second row, so the links count as loaded.
    void point_links_at_server(bool with_images) {
        exec("delete from links");
        exec("insert into links (id, value) values ('dbprefix_2.10', '" + server_.base_url() + "')");
        if (with_images)
            exec("insert into links (id, value) values ('imgprefix_2.10', '" + server_.image_prefix() + "')");
        reset_links();
        load_links();
    }
    // Runs the UI loop (completions and timers) until the condition holds; false when it never does.
    bool pump_until(const std::function<bool()>& done, int rounds = 2000) {
        for (int i = 0; i < rounds; ++i) {
            loop_.advance(std::chrono::milliseconds(100));
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    headless_loop loop_{true};
    sample::resource_set resources_;
    sample::server server_{resources_};
};

}  // namespace net_test
