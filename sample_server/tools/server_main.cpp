// mirovanta-sample-server: serves the sample data on 127.0.0.1 (port from the command line, 8642 by
// default), logs one line per request, and stops cleanly on SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <thread>

#include "foundation/error_sink.h"
#include "sample_server/data/sample_data.h"
#include "sample_server/sample_server.h"

namespace {

// Only what says which resource was asked for: session ids, e-mail addresses and installation ids
// stay out of the log.
std::string describe(const sample::request_record& r) {
    std::string line = r.script;
    for (const char* key : {"resid", "type", "name"}) {
        auto it = r.params.find(key);
        if (it != r.params.end()) line += std::string(" ") + key + "=" + it->second;
    }
    return line + " -> " + std::to_string(r.status);
}

void print_new_requests(sample::server& http) {
    auto records = http.take_requests();
    for (const auto& r : records)
        std::printf("%s\n", describe(r).c_str());
    if (!records.empty()) std::fflush(stdout);
}

void log_requests(sample::server& http, const std::atomic<bool>& stopping) {
    while (!stopping) {
        print_new_requests(http);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    print_new_requests(http);
}

int parse_port(int argc, char** argv) {
    if (argc < 2) return 8642;
    if (argc > 2) return -1;
    char* end = nullptr;
    long port = std::strtol(argv[1], &end, 10);
    if (!end || *end || end == argv[1] || port < 0 || port > 65535) return -1;
    return static_cast<int>(port);
}

}  // namespace

int main(int argc, char** argv) {
    int port = parse_port(argc, argv);
    if (port < 0) {
        report_error(std::string("usage: ") + argv[0] +
                     " [port]   (0 to 65535; 0 picks a free port; default 8642)");
        return 2;
    }
    // The signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        sample::resource_set resources;
        sample::server http(resources);
        // The data needs the server's address, so the port is bound first; requests meanwhile get 503.
        http.set_ready(false);
        port = http.start(port);
        auto started = std::chrono::steady_clock::now();
        sample::sample_options options;
        options.base_url = http.base_url();
        options.now = std::time(nullptr);
        sample::sample_data data(options);
        data.install(resources);
        http.set_ready(true);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("sample data made in %.1f s; serving on %s\n", seconds, http.base_url().c_str());
        std::fflush(stdout);

        std::atomic<bool> stopping{false};
        std::thread logger(log_requests, std::ref(http), std::cref(stopping));
        int received = 0;
        sigwait(&signals, &received);
        std::printf("stopping on signal %d\n", received);
        stopping = true;
        logger.join();
        http.stop();
    } catch (const std::exception& e) {
        report_error(std::string("mirovanta-sample-server: ") + e.what());
        return 1;
    }
    return 0;
}
