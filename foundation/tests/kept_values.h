// Tests change process-wide values: hooks, settings variables, installed services. A keeper copies each
// value it is given and puts the copies back when it is destroyed, so a test leaves the process as it found
// it, whatever it changed and however it ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

class kept_values {
  public:
    kept_values() = default;
    template <class... T>
    explicit kept_values(T&... values) {
        keep(values...);
    }
    ~kept_values() {
        // Newest first, so a value kept twice ends as it was before the first keep.
        for (auto restore = restores_.rbegin(); restore != restores_.rend(); ++restore)
            (*restore)();
    }
    kept_values(const kept_values&) = delete;
    kept_values& operator=(const kept_values&) = delete;

    template <class... T>
    void keep(T&... values) {
        (keep_one(values), ...);
    }
    // How many values are kept.
    std::size_t size() const { return restores_.size(); }

  private:
    template <class T>
    void keep_one(T& value) {
        restores_.push_back([&value, saved = value] { value = saved; });
    }
    template <class T>
    void keep_one(std::atomic<T>& value) {
        restores_.push_back([&value, saved = value.load()] { value.store(saved); });
    }

    std::vector<std::function<void()>> restores_;
};
