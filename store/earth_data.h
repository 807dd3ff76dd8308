// The earth-data package that fills a new database in one go: a tar of table files, language texts and
// images, taken from the installation folder or downloaded from the server.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <stop_token>
#include <string>

#include "foundation/job.h"
#include "store/services.h"

using archive_importer = bool (*)(std::istream&);
// The importer of each table file of the archive, by entry name.
const std::map<std::string, archive_importer>& earth_data_importers();

// False when the package was missing, could not be downloaded or was refused, or a stop was requested
// before its import was committed (the tables are unchanged).
bool load_earth_data(std::stop_token stop = {});
// Imports every entry in one transaction, then reloads the links and settles the language. All or nothing:
// a damaged or cut archive, an entry too large, a database error or a stop requested before the commit
// rolls everything back and gives false.
bool import_data_tar(std::istream& in, std::stop_token stop = {});
void refresh_layer_buttons();

class package_download_job : public job {
  public:
    // A stop ends the download at its next bytes, or the import before its commit.
    explicit package_download_job(std::stop_token stop = {}) : stop_(std::move(stop)) {}
    void run(progress_listener& listener) override;
    // True once a run downloaded and imported the package.
    bool succeeded() const { return succeeded_; }

  private:
    std::stop_token stop_;
    bool succeeded_ = false;
};
