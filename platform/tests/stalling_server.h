// A loopback HTTP server that never serves in full, for tests of what a stalled server does to its
// clients: every request is either held open without an answer (hang) or answered with its headers and then
// a body at two bytes a second (trickle). It stops when it is destroyed, and by itself after a limit.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace inet_test {

// Owns a listening socket on a kernel-chosen loopback port and one worker thread running run();
// the thread starts only after bind, listen and getsockname have all succeeded.
class stalling_server {
  public:
    enum class kind { hang, trickle };

    // A failure anywhere in construction leaves port_ at 0, so ok() is false and no thread runs.
    // After limit the worker closes its clients and returns, even while the object lives.
    explicit stalling_server(kind k, std::chrono::seconds limit = std::chrono::seconds(600));
    ~stalling_server();
    stalling_server(const stalling_server&) = delete;
    stalling_server& operator=(const stalling_server&) = delete;

    bool ok() const { return port_ > 0; }
    // "http://127.0.0.1:PORT/"
    std::string base_url() const;
    // How many request heads have arrived whole.
    int requests() const { return requests_.load(); }

  private:
    void run();

    kind kind_;
    std::chrono::seconds limit_;
    int listen_fd_ = -1;
    // The worker polls the read end; the destructor writes one byte to the write end to wake it
    // from poll and end run().
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

namespace stalling_detail {

using clock_type = std::chrono::steady_clock;

// One byte per half second gives two bytes a second, while the head's Content-Length keeps the
// client waiting for far more.
constexpr auto trickle_step = std::chrono::milliseconds(500);
constexpr const char* trickle_head =
    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 10000000\r\n\r\n";

// head gathers received bytes until the blank line ends the request head; answered flips once,
// after which no more bytes are appended; next_byte is when the next body byte is due.
struct client {
    int fd = -1;
    std::string head;
    bool answered = false;
    clock_type::time_point next_byte{};
};

// Stops quietly at the first error or zero-length send; MSG_NOSIGNAL keeps a peer that closed from
// raising SIGPIPE in the test process.
inline void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace stalling_detail

inline stalling_server::stalling_server(kind k, std::chrono::seconds limit) : kind_(k), limit_(limit) {
    if (::pipe(stop_pipe_) != 0) return;
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0 from the value-initialised addr, so the kernel picks a free port and
    // getsockname reads it back.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once port_ is set.
    thread_ = std::thread([this] { run(); });
}

inline stalling_server::~stalling_server() {
    if (stop_pipe_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(stop_pipe_[1], &c, 1);
    }
    // Joined before the descriptors close, so the worker never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]})
        if (fd >= 0) ::close(fd);
}

inline std::string stalling_server::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

inline void stalling_server::run() {
    using namespace stalling_detail;
    // The 100 ms poll timeout keeps the loop checking this deadline and the trickle schedule when
    // no socket is ready.
    const auto end = clock_type::now() + limit_;
    std::vector<client> clients;
    while (clock_type::now() < end) {
        // Rebuilt every pass; slots 0 and 1 are the stop pipe and the listener, so client i sits
        // at slot i + 2.
        std::vector<pollfd> fds{{stop_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (const client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) < 0) continue;
        if (fds[0].revents) break;
        const auto now = clock_type::now();
        // Only clients polled this pass are visited; one accepted below waits for the next pass.
        for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
            client& c = clients[i];
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0) {
                    ::close(c.fd);
                    // Marked rather than erased, so clients and fds stay aligned until the
                    // erase_if after the loop.
                    c.fd = -1;
                    continue;
                }
                if (n > 0 && !c.answered) c.head.append(buffer, static_cast<std::size_t>(n));
            }
            // A head split across two reads, say ending "\r\n" then "\r\n", is answered on the
            // second pass. In hang mode nothing is sent; the request is only counted.
            if (!c.answered && c.head.find("\r\n\r\n") != std::string::npos) {
                c.answered = true;
                ++requests_;
                if (kind_ == kind::trickle) {
                    send_all(c.fd, trickle_head);
                    // next_byte set to now sends the first body byte in this same pass, right
                    // after the head.
                    c.next_byte = now;
                }
            }
            if (c.answered && kind_ == kind::trickle && now >= c.next_byte) {
                send_all(c.fd, "x");
                // A late pass sends one byte, not a backlog.
                c.next_byte = now + trickle_step;
            }
        }
        std::erase_if(clients, [](const client& c) { return c.fd < 0; });
        // At most one connection is accepted per pass; others wait in the backlog of 16.
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd >= 0) {
                client c;
                c.fd = fd;
                clients.push_back(std::move(c));
            }
        }
    }
    // Reached on the deadline or the stop byte; the listener and pipe stay open for the
    // destructor.
    for (const client& c : clients)
        ::close(c.fd);
}

}  // namespace inet_test
