// A one-thread loopback TCP server for the HTTP layer's tests: it records each request head and
// answers with canned bytes, so tests control exactly what goes over the wire.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inet_test {

// A listening socket on 127.0.0.1 at an ephemeral port, which goes to port.
inline int listen_on_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// The request head from the socket, up to its empty line (less when the client stops sending).
inline std::string read_head(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
    }
    return head;
}

class raw_server {
  public:
    // answer(request head, index) gives the bytes to send back; the connection closes afterwards.
    explicit raw_server(std::function<std::string(const std::string&, int)> answer)
        : answer_(std::move(answer)) {
        fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { loop(); });
    }
    ~raw_server() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

  private:
    void loop() {
        for (int index = 0;; ++index) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string head = read_head(c);
            char buf[4096];
            {
                std::lock_guard lock(mutex_);
                heads_.push_back(head);
            }
            std::string reply = answer_(head, index);
            std::size_t sent = 0;
            while (sent < reply.size()) {
                ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(c, SHUT_WR);
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }

    std::function<std::string(const std::string&, int)> answer_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

}  // namespace inet_test
