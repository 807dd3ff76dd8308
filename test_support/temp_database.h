// A database of the test's own: a private temporary folder, the process's database pointed at a file in it,
// and, when the test ends, every connection closed, the previous database path put back and the folder gone.
#pragma once

#include <string>

#include "platform/tests/temp_tree.h"

namespace test_support {

// The process's database pointed at a file while this lives. Every open connection is closed on the way in
// and out: a connection this thread kept would otherwise go on answering for the file it opened.
class scoped_database_path {
  public:
    explicit scoped_database_path(const std::string& file);
    ~scoped_database_path();
    scoped_database_path(const scoped_database_path&) = delete;
    scoped_database_path& operator=(const scoped_database_path&) = delete;

    // Closes every connection and points the database at another file.
    void switch_to(const std::string& file);
    const std::string& file() const { return file_; }

  private:
    std::string previous_;
    std::string file_;
};

class temp_database {
  public:
    // The database is `file` inside a new private folder.
    explicit temp_database(const std::string& file = "test.db");

    // The private folder, and a path inside it.
    std::string folder() const { return tree_.path(); }
    std::string path(const std::string& rel) const { return tree_.path(rel); }
    // The database file connections open now.
    const std::string& file() const { return path_.file(); }

    // Closes every connection and points the database at another file inside the folder; neither the file
    // nor its folder need exist.
    void switch_to(const std::string& rel) { path_.switch_to(tree_.path(rel)); }
    // Downloads spool into the cache folder: while this database lives, that folder is inside its own.
    void keep_cache_inside() { env_.set("XDG_CACHE_HOME", tree_.path("cache")); }

  private:
    temp_tree tree_;
    scoped_env env_;
    scoped_database_path path_;
};

}  // namespace test_support
