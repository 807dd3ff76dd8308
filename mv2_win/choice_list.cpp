/*
 * Implements the selection lookups of choice_list and two helpers that fill or extend it from the
 * database. Database errors go to report_error instead of leaving these functions.
 */
#include "mv2_win/choice_list.h"

#include <cstdio>
#include <tuple>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"

bool choice_list::select_code(const std::string& code) {
    for (int i = 0; i < size(); ++i)
        if (codes[static_cast<std::size_t>(i)] == code) {
            selected = i;
            return true;
        }
    return false;
}

// A linear scan: the first entry with the text wins, and with no match the selection stays as it
// was.
bool choice_list::select_text(const std::string& text) {
    for (int i = 0; i < size(); ++i)
        if (texts[static_cast<std::size_t>(i)] == text) {
            selected = i;
            return true;
        }
    return false;
}

std::string next_free_code(char prefix, int& counter, const char* count_sql) {
    for (;;) {
        // The counter moves before the first check, and the caller's variable keeps every step.
        // With prefix 'x' and counter 41, the first code tried is "x00042", then "x00043" if that
        // one is taken.
        ++counter;
        char code[24];
        std::snprintf(code, sizeof code, "%c%05d", prefix, counter);
        int count = 0;
        try {
            db::statement s(db::get_connection());
            s.prepare(count_sql, std::string(code));
            s.fetch_value(count);
        } catch (const db::db_error& e) {
            report_error(e.what());
            return code;
        }
        if (count == 0) return code;
    }
}

void fill_countries(choice_list& list) {
    // The fixed countries come again in the sorted part, because the second query excludes none of
    // them.
    static const char* const fixed_countries[] = {"U.S.A.", "Canada"};
    list.clear();
    try {
        for (const char* fixed : fixed_countries) {
            db::statement s(db::get_connection());
            s.prepare("select id from countries where short_name=?", std::string(fixed));
            std::string id;
            s.fetch_value(id);
            list.add(fixed, id);
        }
        // The "-" line has an empty code, so selecting it gives an empty selected_code.
        list.add("-", "");
        db::statement s(db::get_connection());
        s.prepare("select id, short_name from countries order by short_name");
        std::string id, short_name;
        while (s.fetch(std::tie(id, short_name)))
            list.add(short_name, id);
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
}
