// Keeping the user's own rows in a file while their database is replaced, and bringing them back.
#include "engine/user_data_file.h"

#include <filesystem>
#include <fstream>

#include "foundation/db/database.h"
#include "foundation/log.h"
#include "store/user_settings.h"

std::string reset_user_data_path() {
    const std::filesystem::path database(db::database_path());
    return (database.parent_path() / "reset_user_data.xml").string();
}

bool save_whole_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::permissions(
        temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    std::filesystem::rename(temporary, path, error);
    return !error;
}

bool store_waiting_user_data(db::connection& conn) {
    const std::string path = reset_user_data_path();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    user_settings_file file = read_user_settings(in);
    in.close();
    if (store_user_settings(conn, file) == settings_import_failure::none) {
        log_line("user data kept while the database was replaced imported");
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return true;
}

void import_waiting_user_data() {
    if (store_waiting_user_data(db::get_connection())) refresh_after_user_settings_import();
}
