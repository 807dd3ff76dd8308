// Importing a downloaded package: the body goes to a spool file and reaches the importer only when it is
// complete. byte_pipe is a bounded pipe between a writing and a reading thread that holds a small body back
// until it is complete.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <istream>
#include <mutex>
#include <string>

#include "foundation/progress_listener.h"

// Holds the first threshold bytes back until the writer has finished, so that a small body is imported
// only once it is complete and a slow download keeps no transaction open; a large one then streams.
class byte_pipe {
  public:
    explicit byte_pipe(std::size_t threshold = std::size_t{4} << 20,
                       std::size_t capacity = std::size_t{8} << 20)
        : threshold_(threshold), capacity_(capacity) {}
    // Blocks while the pipe is full; false once the reader has gone (the bytes are dropped).
    bool write(const char* data, std::size_t size);
    // Ends the body. A failed body ends in a byte no XML document may hold, so no importer takes it whole.
    void close(bool complete);
    // Blocks until the body streams or has ended; false when it ended incomplete.
    bool wait_start();
    // Blocks until bytes arrive or the body ends; 0 at its end.
    std::size_t read(char* data, std::size_t size);
    void reader_done();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    std::size_t front_used_ = 0;
    std::size_t buffered_ = 0;
    std::size_t received_ = 0;
    std::size_t threshold_;
    std::size_t capacity_;
    bool closed_ = false;
    bool failed_ = false;
    bool reader_gone_ = false;
};

struct streamed_import {
    bool downloaded = false;  // the reply was a 200 read whole
    bool imported = false;    // and the importer took it
    double mod_time = 0;      // the reply's Last-Modified
};

// GETs the URL (If-Modified-Since = since when later than 1970) into a spool file and, once the body is
// complete, runs the importer on it on this thread (importers write through the calling thread's
// connection). No transaction is open while the body downloads. A time limit of 0 keeps the package one.
streamed_import download_and_import(const std::string& url, double since, progress_listener& listener,
                                    const std::function<bool(std::istream&)>& importer,
                                    std::chrono::milliseconds time_limit = {});
