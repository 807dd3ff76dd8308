// Keeping the server's data packages current: the update run after each log-in, the jobs that fetch and
// import one package, the language packages, and the layer refresh job.
#pragma once

#include <atomic>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "foundation/job.h"
#include "store/server_session.h"
#include "store/services.h"

using package_importer = std::function<bool(std::istream&)>;

class links_reload_job : public job {
  public:
    void run(progress_listener& listener) override;
};
class cities_reload_job : public job {
  public:
    void run(progress_listener& listener) override;
};
class forecast_points_reload_job : public job {
  public:
    void run(progress_listener& listener) override;
};

void update_packages();
void update_package(const std::string& package_id, package_importer importer, std::shared_ptr<job> follow_up);
void update_package_now(const std::string& package_id, package_importer importer,
                        std::shared_ptr<job> follow_up);
void update_language_package(const package_record& record);

// Downloads a package already found due and imports it; its time is recorded only after a good import.
class package_fetch_job : public job {
  public:
    package_fetch_job(std::string url, std::string id, package_importer importer,
                      std::shared_ptr<job> follow_up);
    void run(progress_listener& listener) override;

  private:
    std::string url_;
    std::string id_;
    package_importer importer_;
    std::shared_ptr<job> follow_up_;
};

// Downloads an image into the file cache under its URL.
class image_fetch_job : public job {
  public:
    image_fetch_job(std::string url, double time) : url_(std::move(url)), time_(time) {}
    void run(progress_listener& listener) override;

  private:
    std::string url_;
    double time_;
};

// What became of a feed's request: written once by the thread that runs it, read on the UI thread.
struct request_outcome {
    std::atomic<bool> ended{false};
    // The server answered (http_request::answered), or there was nothing to ask it.
    std::atomic<bool> answered{false};
};

// A layer's refresh, a feed: tests the times when it runs (unless forced) and sends the local time as
// If-Modified-Since.
class package_update_job : public job {
  public:
    package_update_job(std::string package_name, package_importer importer, std::shared_ptr<job> follow_up,
                       bool force);
    void run(progress_listener& listener) override;
    const std::string& package_name() const { return name_; }
    // Asked for whatever the server's time of the package says.
    bool forced() const { return force_; }
    const std::shared_ptr<job>& follow_up() const { return follow_up_; }
    // A new request of the same package, importer, follow-up and force, with an outcome of its own.
    std::shared_ptr<package_update_job> again() const;
    // Ended as the run ends, before the follow-up is posted.
    std::shared_ptr<const request_outcome> outcome() const { return outcome_; }

  private:
    void end(bool answered);

    std::string name_;
    package_importer importer_;
    std::shared_ptr<job> follow_up_;
    bool force_;
    std::shared_ptr<request_outcome> outcome_ = std::make_shared<request_outcome>();
};
