#include "store/ui_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/codecs.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "store/local_store.h"

namespace {

using text_table = std::map<std::string, std::string>;

// The texts are read on the UI thread while log-in and language-package jobs reload them: a reload builds a
// whole table and swaps it in under the lock, readers hold a counted reference to the one they read.
std::mutex texts_mutex;
std::shared_ptr<const text_table> ui_text_map = std::make_shared<text_table>();
std::string language = "eng";

std::shared_ptr<const text_table> current_texts() {
    std::lock_guard<std::mutex> lock(texts_mutex);
    return ui_text_map;
}

}  // namespace

void load_language_texts(const std::string& code) {
    auto fresh = std::make_shared<text_table>();
    try {
        db::statement select(db::get_connection());
        select.prepare("select id, value from lang_text where lang=?", code);
        for (auto& row : select.fetch_all()) {
            if (row.size() < 2) continue;
            // emplace keeps the first row of a repeated key.
            fresh->emplace(std::move(row[0]), utf8_to_cp1252(row[1]));
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        return;
    }
    std::lock_guard<std::mutex> lock(texts_mutex);
    ui_text_map = std::move(fresh);
}

void init_language() {
    std::string code = get_app_string("lang");
    if (code.empty()) code = "eng";
    {
        std::lock_guard<std::mutex> lock(texts_mutex);
        language = code;
    }
    load_language_texts(code);
}

void set_language(const std::string& code) {
    {
        std::lock_guard<std::mutex> lock(texts_mutex);
        if (code == language) return;
        language = code;
    }
    load_language_texts(code);
    set_app_string("lang", code);
}

std::string current_language() {
    std::lock_guard<std::mutex> lock(texts_mutex);
    return language;
}

std::string ui_text(const std::string& key) {
    auto texts = current_texts();
    auto it = texts->find(key);
    return it == texts->end() ? std::string() : it->second;
}

bool ui_texts_loaded() {
    return !current_texts()->empty();
}

std::string random_hint(const std::string& code) {
    try {
        db::statement select(db::get_connection());
        select.prepare("select value from lang_text where lang=? and id like 'hints:hint%'", code);
        auto rows = select.fetch_all();
        if (rows.empty()) return {};
        const auto& row = rows[static_cast<std::size_t>(std::rand()) % rows.size()];
        return row.empty() ? std::string() : utf8_to_cp1252(row[0]);
    } catch (const db::db_error& e) {
        report_error(e.what());
        return {};
    }
}

std::string utf8_to_cp1252(const std::string& text) {
    // Plain ASCII reads the same in both; city names mostly are.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::vector<std::uint32_t> code_points;
    try {
        utf8_decode(bytes, code_points);
    } catch (const std::exception&) {
        // The code points before the bad sequence stay: the text is cut there.
    }
    std::vector<std::uint8_t> out;
    try {
        cp1252_encode(code_points, out);
    } catch (const std::exception&) {
        // Likewise cut at the first character the code page cannot show.
    }
    return std::string(out.begin(), out.end());
}

unsigned char* to_pstring(const char* s, unsigned char* destination) {
    if (!s) {
        destination[0] = 0;
        return destination;
    }
    const std::size_t n = std::strlen(s) % 256;
    destination[0] = static_cast<unsigned char>(n);
    std::memcpy(destination + 1, s, n);
    return destination;
}
