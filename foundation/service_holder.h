// Where a layer keeps the one struct of services it calls upwards through (the engine, the data layers or
// the shell answer them). The application's wiring gives the struct whole, once, at start-up; until then the
// layer's standalone services answer, so each layer builds and is tested on its own. Every service struct
// lists its members through `each`, which lets a test of the real start-up find one left unset.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

template <class Services>
class service_holder {
  public:
    explicit service_holder(Services standalone) : in_use_(std::move(standalone)) {}
    service_holder(const service_holder&) = delete;
    service_holder& operator=(const service_holder&) = delete;

    const Services& get() const { return in_use_; }

    // The application's wiring, once at start-up, before any thread calls a service.
    void give(Services services) {
        in_use_ = std::move(services);
        ++times_given_;
    }
    // How often the wiring gave the struct; more than once means one wiring replaced another's services.
    int times_given() const { return times_given_.load(); }
    // Tests of the start-up forget earlier gives first.
    void forget_gives() { times_given_ = 0; }

    // Tests replace single services and put the whole struct back afterwards (a kept_values keeps it).
    Services& for_tests() { return in_use_; }

  private:
    Services in_use_;
    std::atomic<int> times_given_{0};
};

// Names of the services the struct leaves empty.
template <class Services>
std::vector<std::string> unset_services(const Services& services) {
    std::vector<std::string> names;
    services.each([&names](const char* name, const auto& service) {
        if (!service) names.emplace_back(name);
    });
    return names;
}

// How many services the struct's `each` lists; a test compares it with the members the struct has.
template <class Services>
std::size_t listed_services(const Services& services) {
    std::size_t n = 0;
    services.each([&n](const char*, const auto&) { ++n; });
    return n;
}
