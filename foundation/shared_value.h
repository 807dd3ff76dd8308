// A value that one thread replaces while others read it whole: the UI thread moves the sun or switches a
// mode, worker threads copy what holds at that moment and never see half of an old and half of a new value.
#pragma once

#include <mutex>

template <class T>
class shared_value {
  public:
    shared_value() = default;
    explicit shared_value(const T& value) : value_(value) {}
    shared_value(const shared_value&) = delete;
    shared_value& operator=(const shared_value&) = delete;

    shared_value& operator=(const T& value) {
        std::lock_guard lock(mutex_);
        value_ = value;
        return *this;
    }
    T load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    operator T() const { return load(); }

  private:
    mutable std::mutex mutex_;
    T value_{};
};
