// The in-memory resources a sample server answers with: packages, tiles and feeds by resource type
// and id, images by name, and what the log-in reply says.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sample {

struct resource {
    std::string body;          // the bytes served, as stored (a .bz2 resource holds the compressed file)
    std::time_t modified = 0;  // Last-Modified, seconds since 1970
};

// Thread-safe: the server's worker threads read it while a test or the sample data generator fills it.
class resource_set {
  public:
    // Adds or replaces the resource of a type ("package", "mv_500m", "clouds_500m", ...) and id.
    void put(const std::string& type, const std::string& id, std::string body, std::time_t modified);
    // Images served under the image prefix by bare name.
    void put_image(const std::string& name, std::string body, std::time_t modified);
    void remove(const std::string& type, const std::string& id);

    // Makes typed resources on request (tiles, forecasts) when none is stored under the type and id;
    // called without the lock held, so that a slow one does not hold up other requests.
    using generator = std::function<std::optional<resource>(const std::string& type, const std::string& id)>;
    void set_generator(generator make);

    std::optional<resource> find(const std::string& type, const std::string& id) const;
    std::optional<resource> find_image(const std::string& name) const;

    // Every "package" resource, in the order first added, with its time: the log-in reply's list.
    std::vector<std::pair<std::string, std::time_t>> packages() const;

    // Log-in reply values. The sid and uid are texts so that malformed replies can be served.
    void set_session(std::string sid, std::string uid);
    void set_latest_version(std::string version);  // empty: no versionx element
    std::string sid() const;
    std::string uid() const;
    std::string latest_version() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, resource> resources_;
    std::vector<std::string> package_order_;
    std::map<std::string, resource> images_;
    generator generator_;
    std::string sid_ = "5150";
    std::string uid_ = "77";
    std::string latest_version_ = "2.11.0";
};

// bz2 of a text, as the server's packages are stored.
std::string bz2_compress(const std::string& plain);

// "Sun, 06 Nov 1994 08:49:37 GMT" for a time; parse_http_time reads that form back (0 when it can't).
std::string format_http_time(std::time_t t);
std::time_t parse_http_time(const std::string& text);

}  // namespace sample
