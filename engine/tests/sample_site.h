// What the engine's tests over the real globe stand on: the sample server in-process on 127.0.0.1 with the
// sample data of one fixed moment, shared by a test suite; a folder of the test's own for the database;
// and the process-wide services a globe needs (links naming the server, the internet session, six pool
// workers, FreeType and the pyramid's row builders), started and taken down in one place.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/db/database.h"
#include "foundation/thread_pool.h"
#include "imaging/text_rasteriser.h"
#include "pyramid/row_builder.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"
#include "store/connection_monitor.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/schema.h"
#include "store/server_session.h"

class sample_site_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        http_ = new sample::server(resources_);
        http_->start();
        sample::sample_options options;
        options.base_url = http_->base_url();
        options.now = 1781527296;  // a fixed moment, so every run sees the same data
        data_ = new sample::sample_data(options);
        data_->install(resources_);
    }
    static void TearDownTestSuite() {
        http_->stop();
        delete http_;
        delete data_;
        http_ = nullptr;
        data_ = nullptr;
    }

    // A new folder under /tmp whose name starts with the prefix.
    static std::string make_folder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        return pattern;
    }

    // A fresh database in the folder whose links name the sample server, loaded.
    static void open_site_database(const std::string& folder) {
        db::close_all_connections();
        db::set_database_path(folder + "/mirovanta2.db");
        create_schema(db::get_connection());
        db::get_connection().exec("insert into links (id, value) values ('dbprefix_2.10', '" +
                                  http_->base_url() + "'), ('imgprefix_2.10', '" + http_->image_prefix() +
                                  "')");
        reset_links();
        load_links();
    }

    // What the engine start-up would have brought up before the globe is made.
    static void start_engine_services() {
        open_internet_session_with({});
        thread_pool::instance().set_thread_count(6);
        freetype_init();
        install_row_builders();
    }
    // Takes them down again, the connection monitor with them, so no timer of theirs outlives the test's
    // UI loop.
    static void stop_engine_services() {
        connection_monitor::destroy_instance();
        destroy_thread_pool();
        close_internet_handles();
        reset_session();
        reset_links();
        freetype_done();
    }

    static inline sample::resource_set resources_;
    static inline sample::server* http_ = nullptr;
    static inline sample::sample_data* data_ = nullptr;
};
