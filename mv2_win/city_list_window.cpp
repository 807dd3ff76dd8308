/*
 * Implements the city list window together with the database helpers it shares with other windows:
 * reading and storing display ranges, counting webcams, and removing a city. CCityListCtrl is a
 * virtual list: refresh runs the search into rows_, and the toolkit then asks OnGetItemText for
 * each visible cell. CCityListDialog connects the search box, column headers, slider and buttons
 * to these helpers, then refreshes the list. The list's refresh hook resets the row controls.
 * Every dialog the window opens goes through city_prompts.
 */
#include "mv2_win/city_list_window.h"

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <algorithm>

#include <boost/format.hpp>

#include "engine/earthcore.h"
#include "engine/geo_index.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "layers/webcam_layer.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/location_dialog.h"
#include "mv2_win/main_window_keys.h"
#include "mv2_win/program_icons.h"
#include "mv2_win/range_controls.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/window_services.h"
#include "mv2_win/wx_text.h"
#include "store/app_settings.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

enum control_id {
    id_list = 1045,
    id_search = 1015,
};

// The search text is cut to this many characters before it reaches the search.
constexpr int search_limit = 254;
// The header and three rows of the list in this toolkit: fewer would leave the list unusable.
constexpr int least_list_height = 112;

void report(const db::db_error& e) {
    report_error(e.what());
}

}  // namespace

// A static set of prompts, built on the first call with the real dialogs. Since the reference is
// mutable, its members can be replaced for every later caller.
city_list_prompts& city_prompts() {
    static city_list_prompts prompts{message_dialog, question_dialog, run_edit_location};
    return prompts;
}

// Anything but OK returns an empty code, and then nothing is saved and the webcam lists are left
// alone.
std::string run_edit_location(const std::string& code) {
    CEditLocationDialog dialog(code, dialog_owner());
    if (dialog.ShowModal() != wxID_OK) return {};
    const std::string saved = dialog.save_location();
    // An open Webcams list names its cities: a renamed or moved one shows there as saved.
    show_cities_again_in_webcam_lists();
    return saved;
}

int city_display_range_setting(const std::string& code) {
    int range = 0;
    try {
        db::statement s(db::get_connection());
        s.prepare("select disp_range from city_settings where ccode=?", code);
        s.fetch_value(range);
    } catch (const db::db_error& e) {
        // A database error is reported and gives 0, the value the callers treat as having no
        // setting.
        report(e);
        return 0;
    }
    return range;
}

void apply_city_display_range(const std::string& code, int range) {
    double latitude = 0, longitude = 0;
    try {
        auto& c = db::get_connection();
        // A range below 1 deletes the row, so any range up to 0 reads back as 0 from
        // city_display_range_setting.
        if (range < 1)
            c.execute("delete from city_settings where ccode=?", std::make_tuple(code));
        else
            c.execute("replace into city_settings (ccode, disp_range) VALUES(?, ?)",
                      std::make_tuple(code, range));
        db::statement s(c);
        s.prepare("select latitude, longitude from cities where ccode=?", code);
        // A code missing from the cities table leaves the stored setting in place, but updates no
        // icon.
        if (!s.fetch(std::tie(latitude, longitude))) return;
    } catch (const db::db_error& e) {
        report(e);
        return;
    }
    // This runs only when both the store and the position read succeeded.
    window_calls().update_weather_city_icon(code, latitude, longitude, range);
}

void remake_city_icon(const std::string& code, int range) {
    // A range of 0 at position 0, 0 clears the icon made with the old place.
    // apply_city_display_range then reads the saved position and makes the icon again.
    window_calls().update_weather_city_icon(code, 0, 0, 0);
    apply_city_display_range(code, range);
}

int city_webcam_count(const std::string& code) {
    int count = 0;
    try {
        db::statement s(db::get_connection());
        s.prepare("select count(*) from webcams where ccode=?", code);
        s.fetch_value(count);
    } catch (const db::db_error& e) {
        // On an error the count stays 0, so callers then treat the city as having no webcams.
        report(e);
    }
    return count;
}

void remove_city(const std::string& code) {
    city_index.remove(code);
    double latitude = 0, longitude = 0;
    bool found = false;
    // Counted before the transaction below deletes the rows being counted.
    const bool webcams = city_webcam_count(code) > 0;
    auto& c = db::get_connection();
    bool began = false;
    try {
        db::statement s(c);
        s.prepare("select latitude, longitude from cities where ccode=?", code);
        // The position has to be read before the city's row is deleted. It is later used to clear
        // the icon that stands there.
        found = s.fetch(std::tie(latitude, longitude));
        // Ends the read before the transaction begins.
        s.finalize();
        c.begin();
        began = true;
        c.execute("delete from cities where ccode=?", std::make_tuple(code));
        // A setting left behind would come back with a later city of the same code.
        c.execute("delete from city_settings where ccode=?", std::make_tuple(code));
        c.execute("delete from webcams where ccode=?", std::make_tuple(code));
        c.execute("delete from webcam_settings where ccode=?", std::make_tuple(code));
        c.commit();
    } catch (const db::db_error& e) {
        // Rolls back only when begin succeeded. A failed select leaves no transaction to undo.
        if (began) c.rollback();
        report(e);
        return;
    }
    // The icon is cleared with range 0 only when the city's position was found.
    if (found) window_calls().update_weather_city_icon(code, latitude, longitude, 0);
    if (!webcams) return;
    // With webcams gone, the city's webcam icon is cleared, any window showing a removed webcam is
    // closed, and the Webcams lists show their cities again.
    webcams::set_city_icon({code, 0});
    close_windows_of_removed_webcams();
    show_cities_again_in_webcam_lists();
}

CCityListCtrl::CCityListCtrl(wxWindow* parent, int id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN) {
    // Country names are read once, as a map from id to short name. On an error the map stays
    // partial, and the cities with the missing ids show an empty Country cell.
    try {
        db::statement s(db::get_connection());
        s.prepare("select id, short_name from countries order by id");
        std::string id_text, name;
        while (s.fetch(std::tie(id_text, name)))
            country_names_[id_text] = name;
    } catch (const db::db_error& e) {
        report(e);
    }
}

void CCityListCtrl::refresh() {
    search_cities(search_text_, sort_by_city_, rows_);
    // The remembered code is kept across the clear, so the row holding it can be scrolled to
    // below.
    const std::string remembered = selected_code_;
    DeleteAllItems();
    SetItemCount(static_cast<long>(rows_.size()));
    selected_code_ = remembered;
    // The row is only brought into view, not selected again. When the remembered code is not among
    // the new rows, index stays 0 and the list shows its first row.
    if (!selected_code_.empty() && !rows_.empty()) {
        long index = 0;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].code == selected_code_) {
                index = static_cast<long>(i);
                break;
            }
        EnsureVisible(index);
    }
    Refresh();
    if (refreshed_) refreshed_();
}

void CCityListCtrl::set_search_text(const std::string& text) {
    search_text_ = text;
    refresh();
}

void CCityListCtrl::set_sort_by_city(bool by_city) {
    sort_by_city_ = by_city;
    refresh();
}

std::string CCityListCtrl::selected_code() {
    // A search from -1 gives the first selected row; the list allows only one. An index outside
    // rows_ gives an empty code.
    const long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item < 0 || item >= static_cast<long>(rows_.size())) return {};
    selected_code_ = rows_[static_cast<std::size_t>(item)].code;
    return selected_code_;
}

wxString CCityListCtrl::OnGetItemText(long item, long column) const {
    if (item < 0 || item >= static_cast<long>(rows_.size())) return {};
    const city_row& row = rows_[static_cast<std::size_t>(item)];
    // Column 0 shows the city's label. Any other column shows the country name, empty when the id
    // is not in the map.
    if (column == 0) return text_to_wx(row.label);
    auto it = country_names_.find(row.country_id);
    return it == country_names_.end() ? wxString() : text_to_wx(it->second);
}

CCityListDialog::CCityListDialog(wxWindow** slot)
    : wxDialog(nullptr, wxID_ANY, ui_wx_or("llist:title", "City List"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      slot_(slot) {
    const dialog_units du(this);
    SetIcon(program_icon(small_program_icon));
    owned_by_main_window(this);
    SetClientSize(du.size(175, 230));
    list_ = new CCityListCtrl(this, id_list);
    list_->SetPosition(du.point(5, 5));
    search_ = new wxTextCtrl(this, id_search, "");
    controls_ = std::make_unique<range_controls>(
        this,
        range_control_texts{"llist:zoom", "Weather Zoom Level", "New City", "Edit City", "Delete City"});
    slider_ = controls_->slider();

    list_->AppendColumn(ui_wx_or("llist:city", "City"), wxLIST_FORMAT_LEFT, 60);
    list_->AppendColumn(ui_wx_or("llist:country", "Country"), wxLIST_FORMAT_LEFT, 60);
    // New rows come unselected, and without a selected city its controls cannot be used.
    list_->on_refreshed([this] { show_row_controls(); });
    list_->refresh();
    // Room for the controls below the list and for a few rows of it.
    SetMinClientSize(wxSize(controls_->least_width(), 135 + least_list_height));

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const wxSize client = GetClientSize();
        layout(client.x, client.y);
        Refresh(true);
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &CCityListDialog::on_close, this);
    close_on_escape(this);
    take_main_window_keys(this);
    slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        const std::string code = list_->selected_code();
        if (!code.empty()) apply_display_range(code, slider_->GetValue());
    });
    new_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Refreshes only when the editor saved a location, that is when it returned a non-empty
        // code.
        if (!new_city().empty()) list_->refresh();
    });
    edit_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::string code = list_->selected_code();
        if (!code.empty() && edit_city(code)) {
            // The icon is made again with the slider's current range, because the edit may have
            // moved or renamed the city.
            remake_city_icon(code, slider_->GetValue());
            list_->refresh();
        }
    });
    delete_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_city(list_->selected_code()); });
    search_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Each change of the search text runs the search again.
        list_->set_search_text(wx_to_db(search_->GetValue().Left(search_limit)));
    });
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &CCityListDialog::on_selection, this);
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &CCityListDialog::on_selection, this);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        const std::string code = list_->selected_code();
        // The globe turns only when an engine instance exists and a row is selected.
        if (earthcore* core = earthcore::instance(); core && !code.empty()) core->go_to_city(code);
    });
    list_->Bind(wxEVT_LIST_COL_CLICK,
                [this](wxListEvent& event) { list_->set_sort_by_city(event.GetColumn() == 0); });

    // A stored rectangle gives its width for the columns: a width of 300 makes each column (300 −
    // 42) / 2 = 129. With nothing stored, the window is placed clear of the windows already shown.
    if (const int width = restore_window_rect(this, city_window_id)) {
        list_->SetColumnWidth(0, (width - 42) / 2);
        list_->SetColumnWidth(1, (width - 42) / 2);
    } else {
        place_clear_of_shown_windows(this);
    }
    const wxSize client = GetClientSize();
    layout(client.x, client.y);
}

void CCityListDialog::layout(int cx, int cy) {
    // For a client area of 350 by 460 the list is 330 by 325, each column is 154 wide, and the
    // search box starts at y 345 and is 334 wide.
    list_->SetSize(cx - 20, cy - 135);
    list_->SetColumnWidth(0, (cx - 42) / 2);
    list_->SetColumnWidth(1, (cx - 42) / 2);
    search_->SetSize(8, cy - 115, cx - 16, 24);
    controls_->layout(cx, cy);
}

bool CCityListDialog::show_row_controls() {
    const bool enabled = list_->GetSelectedItemCount() > 0;
    controls_->enable_row_controls(enabled, list_);
    // No city's range stays shown for a row let go.
    if (!enabled) slider_->SetValue(0);
    return enabled;
}

void CCityListDialog::on_selection(wxListEvent&) {
    // A deselection comes with the index of the row let go, so the state is read from the list.
    if (!show_row_controls()) return;
    const std::string code = list_->selected_code();
    list_->remember(code);
    // The stored range is clamped into 0 to 1000 for the slider, so a stored 1500 shows as 1000.
    if (!code.empty()) slider_->SetValue(std::clamp(city_display_range_setting(code), 0, 1000));
}

void CCityListDialog::apply_display_range(const std::string& code, int range) {
    apply_city_display_range(code, range);
}

std::string CCityListDialog::new_city() {
    // An empty code asks the editor for a new location; no overwrite notice comes first.
    return city_prompts().edit_location(std::string());
}

namespace {

// User cities ("x…") are the user's own: the server never sends them again, so only its own cities need
// the warning that its next update may bring them back.
bool server_city(const std::string& code) {
    // rfind with position 0 only tests the first character. "x00042" is the user's own, "12345" is
    // a server city, and an empty code is neither.
    return !code.empty() && code.rfind('x', 0) != 0;
}

}  // namespace

std::string edit_location_after_notice(const std::string& code) {
    if (warn_edit_city && server_city(code))
        city_prompts().notice(ui_text("notify:warn_overwrite"), &warn_edit_city);
    return city_prompts().edit_location(code);
}

bool CCityListDialog::edit_city(const std::string& code) {
    return !edit_location_after_notice(code).empty();
}

namespace {

// The city as its row in the list shows it.
std::string listed_city_label(const std::string& code) {
    std::string name, state;
    try {
        db::statement s(db::get_connection());
        s.prepare("select name, state from cities where ccode=?", code);
        // On an error, name and state stay empty and the label is built from them as they are.
        s.fetch(std::tie(name, state));
    } catch (const db::db_error& e) {
        report(e);
    }
    return city_label(std::move(name), state);
}

std::string webcams_deleted_with_it(int webcams) {
    // One webcam reads "1 webcam will be deleted with it."; three read "3 webcams will be deleted
    // with it.".
    return (boost::format("%1% webcam%2% will be deleted with it.") % webcams % (webcams == 1 ? "" : "s"))
        .str();
}

// Nothing brings the user's own city back, so its delete always asks, and asks once, the webcams included.
bool own_city_delete_confirmed(const std::string& code, int webcams) {
    std::string text = "Delete the location \"" + listed_city_label(code) +
                       "\"? It is your own entry; the server cannot bring it back.";
    if (webcams > 0) text += " Its " + webcams_deleted_with_it(webcams);
    // A null flag means the question has no setting that could turn it off.
    return city_prompts().question(text, "button:ok", "button:cancel", nullptr);
}

bool server_city_delete_confirmed(int webcams) {
    // While the warning is on, declining it ends the delete. A second question follows only when
    // the city has webcams.
    if (warn_delete_city && !city_prompts().question(ui_text("notify:warn_overwrite"), "button:ok",
                                                     "button:cancel", &warn_delete_city))
        return false;
    return webcams == 0 || city_prompts().question("The location's " + webcams_deleted_with_it(webcams),
                                                   "button:ok", "button:cancel", nullptr);
}

}  // namespace

void CCityListDialog::delete_city(const std::string& code) {
    if (code.empty()) return;
    // Counted before asking, so the question can give the number of webcams that go with the city.
    const int webcams = city_webcam_count(code);
    if (!(server_city(code) ? server_city_delete_confirmed(webcams)
                            : own_city_delete_confirmed(code, webcams)))
        return;
    remove_city(code);
    list_->refresh();
}

void CCityListDialog::on_close(wxCloseEvent&) {
    save_window_rect(this, city_window_id);
    // The owner's slot is cleared only if it still points at this window. Destroy closes the
    // window without the default close handling.
    if (slot_ && *slot_ == this) *slot_ = nullptr;
    Destroy();
}
