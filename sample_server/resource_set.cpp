/*
 * Keeps every stored resource, image and log-in value behind one mutex, and adds the bz2 and HTTP
 * date helpers the server uses. Packages are listed in the order their ids were first put; a later
 * put under the same id replaces the body and time but keeps the place. find answers from the
 * stored map first and only then asks the generator.
 */
#include "sample_server/resource_set.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sample {

void resource_set::put(const std::string& type, const std::string& id, std::string body,
                       std::time_t modified) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(type, id);
    // Only a new package id is appended, so replacing a package does not list it twice.
    if (type == "package" && !resources_.contains(key)) package_order_.push_back(id);
    resources_[key] = resource{std::move(body), modified};
}

void resource_set::put_image(const std::string& name, std::string body, std::time_t modified) {
    std::lock_guard lock(mutex_);
    images_[name] = resource{std::move(body), modified};
}

void resource_set::remove(const std::string& type, const std::string& id) {
    std::lock_guard lock(mutex_);
    resources_.erase({type, id});
    // Removing a package also drops it from the order, keeping packages() in step with the map,
    // whose at() would throw for a missing id.
    if (type == "package") std::erase(package_order_, id);
}

void resource_set::set_generator(generator make) {
    std::lock_guard lock(mutex_);
    generator_ = std::move(make);
}

std::optional<resource> resource_set::find(const std::string& type, const std::string& id) const {
    generator make;
    {
        std::lock_guard lock(mutex_);
        auto it = resources_.find({type, id});
        if (it != resources_.end()) return it->second;
        // The generator is copied under the lock and called after the lock is released, so
        // set_generator can replace it while a call is running.
        make = generator_;
    }
    if (!make) return std::nullopt;
    return make(type, id);
}

std::optional<resource> resource_set::find_image(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = images_.find(name);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::pair<std::string, std::time_t>> resource_set::packages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::time_t>> result;
    for (const auto& id : package_order_)
        result.emplace_back(id, resources_.at({"package", id}).modified);
    return result;
}

void resource_set::set_session(std::string sid, std::string uid) {
    std::lock_guard lock(mutex_);
    sid_ = std::move(sid);
    uid_ = std::move(uid);
}

void resource_set::set_latest_version(std::string version) {
    std::lock_guard lock(mutex_);
    latest_version_ = std::move(version);
}

std::string resource_set::sid() const {
    std::lock_guard lock(mutex_);
    return sid_;
}

std::string resource_set::uid() const {
    std::lock_guard lock(mutex_);
    return uid_;
}

std::string resource_set::latest_version() const {
    std::lock_guard lock(mutex_);
    return latest_version_;
}

std::string bz2_compress(const std::string& plain) {
    // The output needs room for the plain size plus one percent plus 600 bytes, which covers
    // bzip2's worst-case growth; size comes back holding the compressed length.
    unsigned int size = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::string out(size, '\0');
    std::string in = plain;  // the library takes a non-const buffer
    int rc =
        BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(), static_cast<unsigned int>(in.size()), 9, 0, 0);
    if (rc != BZ_OK) throw std::runtime_error("bz2 compression failed");
    out.resize(size);
    return out;
}

namespace {
const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::string format_http_time(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekdays[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::time_t parse_http_time(const std::string& text) {
    char wd[4] = {}, mon[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // All seven fields must be read; the weekday is read but not checked.
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d", wd, &day, mon, &year, &hour, &minute, &second) !=
        7)
        return 0;
    auto m = std::find_if(std::begin(months), std::end(months),
                          [&](const char* s) { return !std::strcmp(s, mon); });
    if (m == std::end(months)) return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = static_cast<int>(m - std::begin(months));
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC, so a formatted time parses back to the same value.
    return timegm(&tm);
}

}  // namespace sample
