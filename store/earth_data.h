// The earth-data package that fills a new database in one go: a tar of table files, language texts and
// images, taken from the installation folder or downloaded from the server.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <string>

#include "foundation/job.h"
#include "store/hooks.h"

using archive_importer = bool (*)(std::istream&);
// The importer of each table file of the archive, by entry name.
const std::map<std::string, archive_importer>& earth_data_importers();

// False when the package was missing, could not be downloaded or was refused (the tables are unchanged).
bool load_earth_data();
// Imports every entry in one transaction, then reloads the links and settles the language. All or nothing:
// a damaged or cut archive, an entry too large or a database error rolls everything back and gives false.
bool import_data_tar(std::istream& in);
void refresh_layer_buttons();

class package_download_job : public job {
  public:
    void run(progress_listener& listener) override;
    // True once a run downloaded and imported the package.
    bool succeeded() const { return succeeded_; }

  private:
    bool succeeded_ = false;
};
