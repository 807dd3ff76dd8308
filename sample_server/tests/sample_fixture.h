// One sample data set and server shared by the sample-data tests: building it reads every public source,
// so it is made once per test program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"

namespace sample_test {

// A fixed moment, so that every run of the tests sees the same data.
constexpr std::time_t fixed_now = 1781527296;  // 2026-06-15 12:41:36 UTC

struct shared_server {
    sample::resource_set resources;
    std::unique_ptr<sample::server> http;
    std::unique_ptr<sample::sample_data> data;
    int port = 0;
};

// Started on first use on an ephemeral loopback port; lives until the program ends.
shared_server& server();

struct reply {
    int status = 0;
    std::string body;
    std::string last_modified;
};

// GET of a path on the shared server through the application's HTTP layer; extra header lines optional.
reply get(const std::string& path, const std::string& header_line = {});
// The resource chain's URL path for a resource type and id with the server's session.
std::string chain_path(const std::string& type, const std::string& id);

std::string bz2_decode(const std::string& compressed);

}  // namespace sample_test
