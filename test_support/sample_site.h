// The sample-server fixture: the sample server in-process on 127.0.0.1 with the sample data of one fixed
// moment, shared by a test suite, and a database whose links name it. The database's folder comes from
// temp_database.h and the services a globe needs from globe_services.h.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "foundation/db/database.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"
#include "store/links.h"
#include "store/schema.h"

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

    // The database the test points at, made afresh with links that name the sample server, loaded.
    static void open_site_database() {
        create_schema(db::get_connection());
        db::get_connection().exec("insert into links (id, value) values ('dbprefix_2.10', '" +
                                  http_->base_url() + "'), ('imgprefix_2.10', '" + http_->image_prefix() +
                                  "')");
        reset_links();
        load_links();
    }

    static inline sample::resource_set resources_;
    static inline sample::server* http_ = nullptr;
    static inline sample::sample_data* data_ = nullptr;
};
