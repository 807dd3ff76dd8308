// Importing a downloaded package: the body goes to a spool file and reaches the importer only when it is
// complete.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <string>

#include "foundation/progress_listener.h"
#include "store/http_client.h"

struct streamed_import {
    bool downloaded = false;  // the reply was a 200 read whole
    bool imported = false;    // and the importer took it
    bool answered = false;    // the server's whole reply came (http_request::answered)
    double mod_time = 0;      // the reply's Last-Modified
};

// GETs the URL (If-Modified-Since = since when later than 1970) into a spool file and, once the body is
// complete, runs the importer on it on this thread (importers write through the calling thread's
// connection). No transaction is open while the body downloads. A time limit of 0 keeps the package one.
streamed_import download_and_import(const std::string& url, double since, progress_listener& listener,
                                    const std::function<bool(std::istream&)>& importer,
                                    request_kind kind = request_kind::download,
                                    std::chrono::milliseconds time_limit = {});
