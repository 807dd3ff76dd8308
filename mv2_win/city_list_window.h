// The city list tool window: the cities searched by the beginning of their names, sorted by city or country,
// each city's weather display range on a slider, new / edit / delete, and a double click that turns the
// globe to the city.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mv2_win/range_controls.h"
#include "mv2_win/user_rows_window.h"
#include "store/city_search.h"

class wxTextCtrl;

// The dialogs the list window opens, replaceable by tests.
struct city_list_prompts {
    std::function<void(const std::string& text, bool* keep_warning)> notice;
    std::function<bool(const std::string& text, const std::string& ok_key, const std::string& cancel_key,
                       bool* keep_warning)>
        question;
    // Runs the location editor; the saved location's code, or an empty text.
    std::function<std::string(const std::string& code)> edit_location;
};
city_list_prompts& city_prompts();

// Runs the location editor modally for the code (empty: a new location) and stores it on OK.
std::string run_edit_location(const std::string& code);
// Runs the location editor through the prompts; a server city's editor comes after the notice that
// the server's next update may bring the city back, unless the user has turned that notice off.
std::string edit_location_after_notice(const std::string& code);

// A city's stored weather display range; 0 without a row.
int city_display_range_setting(const std::string& code);
// Stores the range (a range below 1 deletes the row) and updates the city's weather icon.
void apply_city_display_range(const std::string& code, int range);
// After a saved edit of the city: its weather icon, made with its old name and place, is made again with the
// range.
void remake_city_icon(const std::string& code, int range);
// Removes the city from the table, the city index and its range setting, and its weather icon; its webcams
// go with it, which would otherwise be left with no place in the Webcams list.
void remove_city(const std::string& code);
// How many webcams the city holds.
int city_webcam_count(const std::string& code);

class CCityListCtrl : public wxListCtrl {
  public:
    CCityListCtrl(wxWindow* parent, int id);

    // Searches again; the rows are new and none is selected. Then runs the hook, if one is set.
    void refresh();
    void on_refreshed(std::function<void()> hook) { refreshed_ = std::move(hook); }
    void set_search_text(const std::string& text);
    void set_sort_by_city(bool by_city);
    // The selected row's code (also remembered), or an empty text.
    std::string selected_code();

    const std::vector<city_row>& rows() const { return rows_; }
    const std::string& remembered_code() const { return selected_code_; }
    void remember(const std::string& code) { selected_code_ = code; }

  protected:
    wxString OnGetItemText(long item, long column) const override;

  private:
    std::vector<city_row> rows_;
    std::map<std::string, std::string> country_names_;
    bool sort_by_city_ = true;
    std::string search_text_;
    std::function<void()> refreshed_;
    std::string selected_code_;
};

class CCityListDialog : public wxDialog, public user_rows_window {
  public:
    // slot: the owner's reference to the window, cleared when it closes.
    explicit CCityListDialog(wxWindow** slot = nullptr);
    // The program ends when its main window closes; this window goes at the application's exit.
    bool ShouldPreventAppExit() const override { return false; }

    void apply_display_range(const std::string& code, int range);
    std::string new_city();
    bool edit_city(const std::string& code);
    void delete_city(const std::string& code);
    void layout(int cx, int cy);
    void reload_user_rows() override { list_->refresh(); }

    CCityListCtrl* list() const { return list_; }
    wxTextCtrl* search_box() const { return search_; }
    wxSlider* slider() const { return slider_; }
    wxButton* new_button() const { return controls_->new_button(); }
    wxButton* edit_button() const { return controls_->edit_button(); }
    wxButton* delete_button() const { return controls_->delete_button(); }
    wxStaticText* caption() const { return controls_->caption(); }

  private:
    void on_selection(wxListEvent& event);
    // Edit, Delete and the slider usable only with a city selected; answers whether one is.
    bool show_row_controls();
    void on_close(wxCloseEvent& event);

    wxWindow** slot_;
    CCityListCtrl* list_;
    wxTextCtrl* search_;
    std::unique_ptr<range_controls> controls_;
    wxSlider* slider_;
};

constexpr const char* city_window_id = "city_window";
