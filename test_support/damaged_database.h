// Real damage done to real database files, for the tests of what the program does with them: a page garbled
// where SQLite keeps a table's rows, and the files a process leaves when it ends in the middle of a
// transaction (the database and its journal, which SQLite rolls back at the next open that may write).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/db/database.h"

namespace test_support {

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The pages of the table's tree of one kind ("leaf", "internal", "overflow"), in page order, as SQLite's
// dbstat table lists them.
inline std::vector<int> table_pages(const std::string& database, const std::string& table,
                                    const std::string& kind = "leaf") {
    db::connection c(database);
    db::statement s(c);
    s.prepare("select pageno from dbstat where name = ? and pagetype = ? order by pageno",
              std::make_tuple(table, kind));
    std::vector<int> pages;
    for (int page = 0; s.fetch(std::tie(page));)
        pages.push_back(page);
    return pages;
}

// The page of the table's leaves in the middle of them: neither its first nor its last.
inline int middle_leaf(const std::string& database, const std::string& table) {
    const std::vector<int> pages = table_pages(database, table);
    if (pages.size() < 3) throw std::runtime_error(table + " has too few pages to damage one in the middle");
    return pages[pages.size() / 2];
}

// Overwrites page `page` (counted from 1) of the closed database file with bytes no page of a database holds.
inline void garble_page(const std::string& path, int page, int page_size = 4096) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(page - 1) * page_size);
    std::string junk(static_cast<std::size_t>(page_size), '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919 + 13) % 251);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    if (!f) throw std::runtime_error("can't garble page " + std::to_string(page) + " of " + path);
}

// Copies page `from` over page `to` of the closed database file: each page is sound, but the table's tree
// now reaches the rows of `from` twice.
inline void copy_page(const std::string& path, int from, int to, int page_size = 4096) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes(static_cast<std::size_t>(page_size), '\0');
    f.seekg(static_cast<std::streamoff>(from - 1) * page_size);
    f.read(bytes.data(), page_size);
    f.seekp(static_cast<std::streamoff>(to - 1) * page_size);
    f.write(bytes.data(), page_size);
    if (!f) throw std::runtime_error("can't copy page " + std::to_string(from) + " of " + path);
}

// What a process that ends in the middle of a transaction leaves at `to`: the database as far as the
// transaction had written into it and the journal that undoes that. The statements change enough pages for
// SQLite to write some of them into the file before the end; the transaction at `from` is then rolled back.
inline void crash_copy(const std::string& from, const std::vector<std::string>& statements,
                       const std::string& to) {
    db::connection c(from);
    c.exec("pragma cache_size = 2");
    c.begin();
    for (const std::string& sql : statements)
        c.exec(sql);
    namespace fs = std::filesystem;
    if (!fs::exists(from + "-journal")) throw std::runtime_error("the transaction left no journal");
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::copy_file(from + "-journal", to + "-journal", fs::copy_options::overwrite_existing);
    c.rollback();
}

}  // namespace test_support
