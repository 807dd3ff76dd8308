// A loopback server that is slow on purpose, for the tests of the low-speed rule: per request path it stays
// silent after the request, sends its reply a byte at a time, or answers at once. Every connection has a
// thread of its own and ends by itself (the client hangs up, its longest time passes, or the server goes),
// and the server takes a bounded number of connections.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/inet_raw_server.h"

namespace inet_test {

enum class pace { silent, trickle, answer };

class slow_server {
  public:
    struct options {
        std::string body = "ok";                    // the body of an answer at once
        std::chrono::milliseconds byte_pause{100};  // between two bytes of a trickle
        std::chrono::milliseconds longest{20000};   // the most any connection lasts
        int max_connections = 16;
    };
    // pace_of(path) says how the request for that path is treated.
    slow_server(std::function<pace(const std::string&)> pace_of, options opts)
        : pace_of_(std::move(pace_of)), opts_(std::move(opts)) {
        fd_ = listen_on_loopback(port_);
        if (fd_ >= 0) acceptor_ = std::thread([this] { accept_loop(); });
    }
    // Every request at the same pace, each connection held for as long as a test of a whole program may
    // take to get to it and back.
    explicit slow_server(pace every)
        : slow_server([every](const std::string&) { return every; }, whole_program_options()) {}
    ~slow_server() {
        stopping_ = true;
        if (fd_ < 0) return;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        acceptor_.join();
        for (auto& t : connections_)
            t.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool ok() const { return fd_ >= 0 && port_ > 0; }
    int port() const { return port_; }
    std::string base_url() const { return url("/"); }
    // Requests received so far whose path starts with the prefix.
    int count(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& path : paths_)
            n += path.starts_with(prefix) ? 1 : 0;
        return n;
    }

    // Requests received so far.
    int requests() const { return count("/"); }

  private:
    static options whole_program_options() {
        options o;
        o.longest = std::chrono::minutes(10);
        return o;
    }
    void accept_loop() {
        for (int i = 0; i < opts_.max_connections; ++i) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            connections_.emplace_back([this, c] { serve(c); });
        }
    }
    // Waits up to the time for the client to hang up; true when it did or the connection must end.
    bool closed_within(int c, std::chrono::milliseconds time, std::chrono::steady_clock::time_point end) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(time.count())) > 0) {
            char buf[256];
            if (::recv(c, buf, sizeof buf, 0) <= 0) return true;
        }
        return stopping_ || std::chrono::steady_clock::now() >= end;
    }
    void serve(int c) {
        const auto end = std::chrono::steady_clock::now() + opts_.longest;
        const std::string head = read_head(c);
        std::size_t sp = head.find(' ');
        std::string path = head.substr(sp == std::string::npos ? 0 : sp + 1);
        path = path.substr(0, path.find(' '));
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        }
        const pace how = pace_of_(path);
        if (how == pace::silent) {
            while (!closed_within(c, std::chrono::milliseconds(50), end)) {
            }
        } else if (how == pace::trickle) {
            // Announces far more than it will send in its time, so the body never completes.
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n";
            bool gone = ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL) <= 0;
            while (!gone && ::send(c, "x", 1, MSG_NOSIGNAL) == 1)
                gone = closed_within(c, opts_.byte_pause, end);
        } else {
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(opts_.body.size()) +
                "\r\nConnection: close\r\n\r\n" + opts_.body;
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::shutdown(c, SHUT_WR);
            while (!closed_within(c, std::chrono::milliseconds(50), end)) {
            }
        }
        ::close(c);
    }

    std::function<pace(const std::string&)> pace_of_;
    options opts_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, joined after it
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

}  // namespace inet_test
