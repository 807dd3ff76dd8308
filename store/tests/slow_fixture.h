// For the tests of slow servers: a low-speed rule short enough to act within a second or two, and the log
// kept in a file so that a test can read what the client wrote. Both are put back at the end.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/log.h"
#include "store/http_client.h"

namespace net_test {

class short_low_speed {
  public:
    explicit short_low_speed(const inet::low_speed_rule& rule) : saved_(current_low_speed_rule()) {
        set_low_speed_rule(rule);
    }
    ~short_low_speed() { set_low_speed_rule(saved_); }
    short_low_speed(const short_low_speed&) = delete;
    short_low_speed& operator=(const short_low_speed&) = delete;

  private:
    inet::low_speed_rule saved_;
};

class log_capture {
  public:
    explicit log_capture(std::string path) : path_(std::move(path)), was_on_(logging_enabled.load()) {
        logging_enabled = true;
        log_open(path_);
    }
    ~log_capture() {
        log_close();
        logging_enabled = was_on_;
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // How many lines so far are exactly the text.
    int count(const std::string& line) const {
        std::ifstream in(path_);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l == line ? 1 : 0;
        return n;
    }

  private:
    std::string path_;
    bool was_on_;
};

// The line the client writes when the rule of 1 KB/s for 1 s ends a transfer.
inline const std::string too_slow_line = "transfer slower than 1024 bytes/s for 1 s; ended";

}  // namespace net_test
