// One database with the schema for a fuzz target's whole run, in a private temporary folder that is removed
// at exit. Inputs run one after the other against it, so a target sees the rows earlier inputs left.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/db/database.h"
#include "store/schema.h"

namespace fuzz_db {

inline db::connection& connection() {
    // Never destroyed: the exit handler below still needs the name after static destructors ran.
    static const std::string* dir = [] {
        // In memory: the imports commit many times a second.
        char pattern[] = "/dev/shm/mv_fuzz_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        auto* d = new std::string(pattern);
        setenv("XDG_CACHE_HOME", (*d + "/cache").c_str(), 1);
        db::set_database_path(*d + "/fuzz.db");
        create_schema(db::get_connection());
        std::atexit([] {
            db::close_all_connections();
            std::filesystem::remove_all(*dir);
        });
        return d;
    }();
    return db::get_connection();
}

}  // namespace fuzz_db
