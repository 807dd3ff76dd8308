// What the location editor shows and stores: a user's own city (code "x" and a counter) or a listed one,
// with its country, state, time zone and position. The dialog window mirrors this form.
#pragma once

#include <optional>
#include <string>

#include "foundation/coordinate_text.h"
#include "mv2_win/choice_list.h"

// What one location editor of the run passes on to the next.
struct location_editor_memory {
    // The country the next editor opens with.
    std::string last_location_country = "US";
    // The source of new user city codes; never reset during a run.
    int location_code_counter = 0;
};
location_editor_memory& location_editors();

bool is_user_location(const std::string& code);
std::string new_location_code();

// The shortest general form with six significant digits (37.774929 gives 37.7749, 10.0 gives 10).
std::string format_coordinate(double value);
// Why a typed position is refused, for the user, naming the field and its range: empty when both fields
// hold numbers in range or a field is still empty (an empty field speaks for itself).
std::string coordinates_problem(const std::string& latitude, const std::string& longitude);

class location_form {
  public:
    static constexpr int name_limit = 64;

    explicit location_form(std::string code);

    // The opening steps: the countries, the last chosen country, its zones, then the location itself.
    void open();

    void select_country(const std::string& id);
    void fill_states(const std::string& id);
    void select_state(const std::string& code);
    void fill_time_zones(int zid);
    // True when the location is in the table; its values then fill the form.
    bool load_location(const std::string& code);

    // The user picked an entry (by mouse or keyboard); the dependent lists follow.
    void choose_country(int index);
    void choose_state(int index);

    bool ok_enabled() const;
    // The country has states and none is chosen. Such a city would be listed under no state, and the webcam
    // editor, which picks a city by its state, could never choose it.
    bool state_missing() const;
    // Why OK is greyed, for the user: a missing name, a missing state in a country that has states,
    // missing coordinates, or coordinates that are no number in range; empty while OK may be pressed or
    // nothing is typed yet.
    std::string problem() const;
    // Writes the location and puts it into the city index; its code, or an empty text when nothing was
    // stored (a position that is not a number in range, or a failed write).
    std::string save_location();

    const std::string& code() const { return ccode_; }
    const std::string& country_id() const { return country_id_; }
    const std::string& state_code() const { return state_code_; }
    // The OK button reads "button:update" for a stored location, "button:add" otherwise.
    bool updating() const { return updating_; }

    std::string name;
    std::string latitude_text;
    std::string longitude_text;
    choice_list countries;
    choice_list states;
    choice_list zones;

  private:
    std::string ccode_;
    std::string country_id_;
    std::string state_code_ = "--";
    bool updating_ = false;
};
