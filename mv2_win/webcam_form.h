// What the webcam editor shows and stores: a user's own webcam (code "w" and a counter) or a listed one,
// with the city it is near, its title, refresh frequency and the addresses of its picture and page.
#pragma once

#include <optional>
#include <string>

#include "mv2_win/choice_list.h"

// What one webcam editor of the run passes on to the next.
struct webcam_editor_memory {
    // The city the next new webcam opens on (empty at start).
    std::string last_webcam_city;
    // The source of new user webcam codes; never reset during a run.
    int webcam_code_counter = 0;
};
webcam_editor_memory& webcam_editors();

std::string new_webcam_code();

// One stored webcam as the windows that show and edit it read it.
struct webcam_row {
    std::string ccode, title, ilink, plink;
    int freq = 0;
};
// The stored webcam with the code; empty when there is none. A database fault is thrown as db::db_error.
std::optional<webcam_row> read_webcam(const std::string& wcode);

constexpr int refresh_choice_count = 7;
// The UI text of a refresh entry; empty for an index outside the list.
std::string refresh_choice_text(int index);
// The UI text key of a refresh entry; empty for an index outside the list.
const char* refresh_choice_key(int index);
// The entry a stored frequency (minutes; below 1 continuous) selects.
int refresh_index_for_freq(int freq);
// The frequency stored for an entry; 15 when no entry is selected.
int freq_for_refresh_index(int index);
// A picture address the webcam windows may fetch: an absolute http or https URL.
bool is_picture_url(const std::string& url);

class webcam_form {
  public:
    static constexpr int title_limit = 64;
    static constexpr int url_limit = 128;
    static constexpr int default_refresh_index = 4;

    explicit webcam_form(std::string wcode);

    void open();

    void fill_states(const std::string& id);
    void fill_cities(const std::string& state_code);
    void select_country(const std::string& id);
    void select_state(const std::string& code);
    void select_city(const std::string& code);
    // False, and nothing chosen, when the city is not (or no longer) in the database.
    bool select_location_by_city(const std::string& code);
    bool load_webcam(const std::string& code);

    // The user picked an entry (by mouse or keyboard); the dependent lists follow.
    void choose_country(int index);
    void choose_state(int index);
    void choose_city(int index);

    std::string selected_city_code() const { return cities.selected_code(); }
    bool ok_enabled() const;
    // Why OK is greyed, for the user: the first field missing or refused, the city last; empty while OK may
    // be pressed or nothing is typed yet (a new webcam's empty form speaks for itself).
    std::string problem() const;
    // Writes the webcam with the display range given (the zoom position of the moment); its city's code, or
    // an empty text when nothing was stored.
    std::string save_webcam(int display_range);

    const std::string& webcam_code() const { return wcode_; }
    const std::string& country_id() const { return country_id_; }
    const std::string& state_code() const { return state_code_; }
    bool updating() const { return updating_; }

    std::string title;
    std::string image_url;
    std::string page_url;
    int refresh_index = default_refresh_index;
    choice_list countries;
    choice_list states;
    choice_list cities;

  private:
    std::string wcode_;
    std::string country_id_;
    std::string state_code_ = "--";
    bool updating_ = false;
};
