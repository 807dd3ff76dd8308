/*
 * Backs the webcam editor with database reads and writes. Queries fill the country, state and city
 * choice lists, each level refilled when the one above changes, and the webcam is stored under the
 * chosen city. open() sets the lists up from a stored webcam or from the last city used, which the
 * shared webcam_editor_memory carries from one editor to the next. The free functions map the
 * seven refresh entries to stored minutes and back. The OK check and the reason shown to the user
 * read the same fields, and save_webcam writes the row in one statement.
 */
#include "mv2_win/webcam_form.h"

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/form_text.h"
#include "platform/os/browser.h"
#include "store/ui_text.h"

namespace {

// Database faults in this file are reported, and the failed read then counts as giving no rows.
void report(const db::db_error& e) {
    report_error(e.what());
}

// freq is the stored minutes, with 0 for the first, continuous entry.
struct refresh_choice {
    const char* key;
    int freq;
};
// Sorted by freq, which refresh_index_for_freq relies on to find the last entry not above a
// frequency.
constexpr refresh_choice refresh_choices[refresh_choice_count] = {
    {"ecam:continuous", 0}, {"ecam:1min", 1},   {"ecam:5min", 5},   {"ecam:10min", 10},
    {"ecam:15min", 15},     {"ecam:30min", 30}, {"ecam:60min", 60},
};

}  // namespace

webcam_editor_memory& webcam_editors() {
    // A function-local static lives for the whole run, so every editor sees the same memory.
    static webcam_editor_memory memory;
    return memory;
}

std::string new_webcam_code() {
    // Codes take the letter w and come from the shared counter; the query given counts the webcams
    // that already have a code.
    return next_free_code('w', webcam_editors().webcam_code_counter,
                          "select count(*) from webcams where wcode=?");
}

std::optional<webcam_row> read_webcam(const std::string& wcode) {
    db::statement s(db::get_connection());
    s.prepare("select ccode, title, ilink, plink, freq from webcams where wcode=?", wcode);
    webcam_row row;
    if (!s.fetch(std::tie(row.ccode, row.title, row.ilink, row.plink, row.freq))) return std::nullopt;
    return row;
}

const char* refresh_choice_key(int index) {
    // Index -1, which a list with no selection gives, falls outside the table and yields an empty
    // key.
    return index >= 0 && index < refresh_choice_count ? refresh_choices[index].key : "";
}

std::string refresh_choice_text(int index) {
    const char* key = refresh_choice_key(index);
    // An empty key is not looked up; the text is then empty.
    return *key ? ui_text(key) : std::string();
}

int refresh_index_for_freq(int freq) {
    // Starts at continuous and moves to each later entry whose minutes the frequency reaches: 20
    // gives index 4 (15 minutes), 0 or below stays at 0, and 100 gives 6 (60 minutes).
    int index = 0;
    for (int i = 1; i < refresh_choice_count; ++i)
        if (freq >= refresh_choices[i].freq) index = i;
    return index;
}

int freq_for_refresh_index(int index) {
    // Any other index, such as -1 for no selection, stores 15 minutes.
    return index >= 0 && index < refresh_choice_count ? refresh_choices[index].freq : 15;
}

bool is_picture_url(const std::string& url) {
    return is_openable_url(url);
}

webcam_form::webcam_form(std::string wcode) : wcode_(std::move(wcode)) {}

// Countries are filled first and the first one selected, so a form whose webcam or city is not
// found still shows a country.
void webcam_form::open() {
    fill_countries(countries);
    countries.selected = countries.size() > 0 ? 0 : -1;
    // Entry 4, 15 minutes, until a stored webcam's frequency replaces it.
    refresh_index = default_refresh_index;
    if (!wcode_.empty()) {
        // A stored webcam places the lists itself and sets the fields; its result is not checked,
        // so a missing row leaves the texts empty.
        load_webcam(wcode_);
    } else if (!select_location_by_city(webcam_editors().last_webcam_city)) {
        // The city used last may have been deleted since: the lists then open as for a first webcam.
        fill_states("US");
    }
}

void webcam_form::fill_states(const std::string& id) {
    // The country is recorded before querying, since fill_cities reads country_id_.
    country_id_ = id;
    states.clear();
    try {
        db::statement s(db::get_connection());
        s.prepare("select state, title from states where country=? order by title asc", id);
        std::string state, state_title;
        while (s.fetch(std::tie(state, state_title)))
            states.add(state_title, state);
    } catch (const db::db_error& e) {
        report(e);
    }
    // Refilling always resets to the first state, or to none with the list greyed when the country
    // has none.
    states.enabled = states.size() > 0;
    states.selected = states.size() > 0 ? 0 : -1;
    // With no states, the cities are looked up under the state code "--".
    state_code_ = states.size() > 0 ? states.codes[0] : "--";
    fill_cities(state_code_);
}

void webcam_form::fill_cities(const std::string& state_code) {
    state_code_ = state_code;
    // A state without cities empties the list: a city left from another state would take the webcam.
    cities.clear();
    try {
        db::statement s(db::get_connection());
        s.prepare("select ccode, name from cities where country=? and state=? order by name asc",
                  std::make_tuple(country_id_, state_code_));
        std::string code, name;
        while (s.fetch(std::tie(code, name)))
            cities.add(name, code);
    } catch (const db::db_error& e) {
        report(e);
    }
    // The first city is chosen whenever there is one, so OK can be enabled without the user
    // touching the list.
    cities.selected = cities.size() > 0 ? 0 : -1;
    cities.enabled = cities.size() > 0;
}

void webcam_form::select_country(const std::string& id) {
    // country_id_ is set even for an empty id, and the states are refilled for it.
    country_id_ = id;
    // An empty id leaves the country list's selection as it was.
    if (!id.empty()) countries.select_code(id);
    fill_states(id);
}

void webcam_form::select_state(const std::string& code) {
    // Must follow select_country: fill_cities queries with the country_id_ that call set.
    state_code_ = code;
    states.select_code(code);
    fill_cities(code);
}

void webcam_form::select_city(const std::string& code) {
    // Only the selection changes; last_webcam_city is left to choose_city.
    cities.select_code(code);
}

bool webcam_form::select_location_by_city(const std::string& code) {
    if (code.empty()) return false;
    std::string country, state;
    try {
        db::statement s(db::get_connection());
        s.prepare("select country, state from cities where ccode=?", code);
        if (!s.fetch(std::tie(country, state))) return false;
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
    // Country, then state, then city: each call refills the list below, and the next call selects
    // in it.
    select_country(country);
    select_state(state);
    select_city(code);
    return true;
}

bool webcam_form::load_webcam(const std::string& code) {
    wcode_ = code;
    std::string country, state, ccode, stored_title, drange, freq, ilink, plink;
    try {
        db::statement s(db::get_connection());
        // The join through cities gives the country and state the lists need, so a webcam whose
        // city row is gone is not found.
        s.prepare(
            "select country, state, c.ccode, w.title, w.drange, w.freq, w.ilink, w.plink from webcams as w, "
            "cities as c where w.ccode=c.ccode and w.wcode=?",
            code);
        if (!s.fetch(std::tie(country, state, ccode, stored_title, drange, freq, ilink, plink))) return false;
    } catch (const db::db_error& e) {
        report(e);
        return false;
    }
    // Selected as in select_location_by_city, before the texts, since the city list must be filled
    // before select_city can pick in it.
    select_country(country);
    select_state(state);
    select_city(ccode);
    title = stored_title;
    image_url = ilink;
    page_url = plink;
    // A frequency that is not a 16-bit number keeps the default entry.
    try {
        std::size_t used = 0;
        // The frequency comes back as text, and used must cover all of it: "15x" keeps the
        // default, while "15" selects entry 4.
        const int minutes = std::stoi(freq, &used);
        if (used == freq.size() && minutes >= -32768 && minutes <= 32767)
            refresh_index = refresh_index_for_freq(minutes);
    } catch (const std::exception&) {
    }
    // Only a loaded webcam is an update; this decides the OK button's label.
    updating_ = true;
    return true;
}

void webcam_form::choose_country(int index) {
    // The separator is no country: choosing it changes nothing, so a slip onto it loses no state or city.
    if (countries.valid(index) && countries.codes[static_cast<std::size_t>(index)].empty()) return;
    // An invalid index, such as -1, keeps the current country but still refills the states,
    // resetting state and city to the first ones.
    if (countries.valid(index)) {
        countries.selected = index;
        country_id_ = countries.codes[static_cast<std::size_t>(index)];
    }
    fill_states(country_id_);
}

void webcam_form::choose_state(int index) {
    // As for countries, an invalid index keeps the state and still refills its cities.
    if (states.valid(index)) {
        states.selected = index;
        state_code_ = states.codes[static_cast<std::size_t>(index)];
    }
    fill_cities(state_code_);
}

void webcam_form::choose_city(int index) {
    if (cities.valid(index)) cities.selected = index;
    // Recorded on every city pick, even one that changes nothing, so the next new webcam opens
    // here.
    webcam_editors().last_webcam_city = selected_city_code();
}

bool webcam_form::ok_enabled() const {
    // Title and page need a visible character, the image a picture URL, and a city must be chosen;
    // the refresh entry is not checked.
    return has_visible_character(title) && has_visible_character(page_url) && is_picture_url(image_url) &&
           !selected_city_code().empty();
}

std::string webcam_form::problem() const {
    // A wholly empty form gives no reason, even though OK is greyed.
    if (title.empty() && image_url.empty() && page_url.empty()) return {};
    if (!has_visible_character(title)) return "Enter a title for the webcam.";
    // An empty address gets its own message; a non-empty one that is not a picture URL gets the
    // format message below.
    if (image_url.empty()) return "Enter the address of the webcam's picture.";
    if (!is_picture_url(image_url))
        return "The image URL must be a web address starting with http:// or https://.";
    if (!has_visible_character(page_url)) return "Enter the address of the webcam's web page.";
    if (selected_city_code().empty()) return "Choose the city nearest to the webcam.";
    return {};
}

std::string webcam_form::save_webcam(int display_range) {
    const std::string ccode = selected_city_code();
    // Without a city nothing is written, and no new code is taken.
    if (ccode.empty()) return {};
    const int freq = freq_for_refresh_index(refresh_index);
    // A new webcam gets its code here, on its first save, and keeps it in wcode_ for
    // webcam_code().
    if (wcode_.empty()) wcode_ = new_webcam_code();
    try {
        // Replace inserts the row, or replaces the one that clashes with it on a unique key, so an
        // add and an edit share the statement.
        db::get_connection().execute(
            "replace into webcams (wcode, ccode, title, drange, freq, ilink, plink) VALUES(?, ?, ?, ?, ?, ?, "
            "?)",
            std::make_tuple(wcode_, ccode, title, display_range, freq, image_url, page_url));
    } catch (const db::db_error& e) {
        report(e);
        // A failed write returns empty, the same answer as when no city is chosen.
        return {};
    }
    return ccode;
}
