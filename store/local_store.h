// Small free-standing reads and writes of the file cache, package times, settings rows and window positions.
// Each runs on the calling thread's connection unless one is passed; a database failure goes to the error
// stream and gives the neutral value (0, false, an empty text, nothing).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/db/connection.h"
#include "foundation/geometry.h"

// File cache: downloaded and packaged files under their URL or name, with their modification time (Julian
// day). An empty stream stores a row whose data is NULL.
void file_cache_put(const std::string& id, double mod_time, std::istream& in);
void file_cache_put(db::connection& conn, const std::string& id, double mod_time, std::istream& in);
double file_cache_time(const std::string& id);
// True when the row exists; its bytes (none for an empty file) go to out in one write.
bool file_cache_get(const std::string& id, std::ostream& out);
bool file_cache_contains(const std::string& id);
void file_cache_remove(const std::string& id);
// Appends the ids that begin with prefix (exactly, case kept) to ids; true when ids is not empty afterwards.
bool file_cache_list(const std::string& prefix, std::vector<std::string>& ids);
// Deletes each id in order; stops at the first failure.
void file_cache_remove_list(const std::vector<std::string>& ids);
// The same prefix test, for entries older than time.
bool file_cache_list_expired(const std::string& prefix, double time, std::vector<std::string>& ids);
void file_cache_expire(const std::string& prefix, double time);
// Drops and recreates the cache table, empty.
void reset_file_cache();

// The Julian day of each installed data package; 0 when unknown.
double get_package_time(const std::string& id);
void set_package_time(const std::string& id, double time);
void remove_package(const std::string& id);

// Named numeric and text settings; 0 or the empty text when missing.
double get_app_setting(const std::string& id);
double get_app_setting(db::connection& conn, const std::string& id);
void set_app_setting(const std::string& id, double value);
void set_app_setting(db::connection& conn, const std::string& id, double value);
std::string get_app_string(const std::string& id);
std::string get_app_string(db::connection& conn, const std::string& id);
void set_app_string(const std::string& id, const std::string& value);
void set_app_string(db::connection& conn, const std::string& id, const std::string& value);
bool has_app_string(const std::string& id);

// Window positions: a window keeps its rectangle; a panel keeps its top-left corner as left = right and
// top = bottom. The getters leave their target unchanged when nothing is stored.
bool get_window_rect(const std::string& id, rect& r);
void set_window_rect(const std::string& id, const rect& r);
bool get_window_pos(const std::string& id, point& p);
void set_window_pos(const std::string& id, const point& p);
