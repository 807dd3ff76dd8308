// Downloads that are imported go to a temporary file in the user's cache folder first: a large body never
// sits in memory, and nothing reads it (and no database write waits on the network) before it is complete.
#pragma once

#include <fstream>
#include <string>

// "$XDG_CACHE_HOME/Mirovanta" when that variable holds an absolute path, else "~/.cache/Mirovanta".
std::string spool_folder();

class spool_file {
  public:
    // Creates the file (mode 0600, in a folder of mode 0700) and unlinks it at once, so that it goes away
    // with the process however the process ends. Raises std::runtime_error when it can't be made.
    spool_file();
    spool_file(const spool_file&) = delete;
    spool_file& operator=(const spool_file&) = delete;

    std::iostream& stream() { return file_; }
    // Ends writing and goes back to the start for reading; false when a write failed (a full disk).
    bool rewind();

  private:
    std::fstream file_;
};
