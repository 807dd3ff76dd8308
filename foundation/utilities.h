// File and folder helpers and the application-data paths where the database and the user's files live.
#pragma once

#include <string>

// True when the path names an existing file or folder.
bool file_exists(const std::string& path);

// Creates one folder (mode 0700, the user's data is private); true on success.
bool create_folder(const std::string& path);

// Deletes the file; failures are ignored by design, so the result is always true.
bool delete_file(const std::string& path);

// The shared application-data folder (none on Linux, so the per-user one, else the current directory), then
// folder_name when it exists or, with create, when it can be made (the current directory when it cannot),
// then file_name.
std::string app_data_path(const std::string& folder_name, const std::string& file_name, bool create);

// The per-user data folder's "Mirovanta" sub-folder (made when missing; the current directory when neither
// can be had) joined with the file name.
std::string user_data_path(const std::string& file_name);

// The installation folder (the registry value "app_path" of the application's key, else the folder of the
// running program) joined with the file name.
std::string app_folder_file(const std::string& file_name);
