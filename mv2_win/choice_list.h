// The contents of a drop-down list as the dialogs keep them: the texts shown, the database code behind each
// text, the selection and whether the list is enabled. The window only mirrors it.
#pragma once

#include <string>
#include <vector>

struct choice_list {
    std::vector<std::string> texts;
    std::vector<std::string> codes;
    int selected = -1;
    bool enabled = true;

    void clear() {
        texts.clear();
        codes.clear();
        selected = -1;
    }
    void add(std::string text, std::string code) {
        texts.push_back(std::move(text));
        codes.push_back(std::move(code));
    }
    int size() const { return static_cast<int>(texts.size()); }
    // Selects the first entry with the code; false (selection unchanged) when there is none.
    bool select_code(const std::string& code);
    bool select_text(const std::string& text);
    std::string selected_code() const {
        return valid(selected) ? codes[static_cast<std::size_t>(selected)] : std::string();
    }
    std::string selected_text() const {
        return valid(selected) ? texts[static_cast<std::size_t>(selected)] : std::string();
    }
    bool valid(int index) const { return index >= 0 && index < size(); }
};

// The next free code of a user-made row: the prefix and the counter, zero-padded to five digits, for the
// first counter value after the current one whose code the check query (one parameter, one count) does not
// find. A database error counts the code as free.
std::string next_free_code(char prefix, int& counter, const char* count_sql);

// The country list of the location and webcam editors: the fixed entries first (U.S.A., Canada, found by
// their short names), a "-" line, then every country by short name. A database error goes to the error stream
// and leaves the entries read before it.
void fill_countries(choice_list& list);
