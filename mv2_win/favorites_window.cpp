#include "mv2_win/favorites_window.h"
#include "mv2_win/wx_text.h"

#include <wx/button.h>

#include <algorithm>
#include <boost/format.hpp>

#include "engine/camera_state.h"
#include "foundation/db/db_error.h"
#include "foundation/db/registry.h"
#include "foundation/db/statement.h"
#include "foundation/error_sink.h"
#include "foundation/form_text.h"
#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/main_window_keys.h"
#include "mv2_win/program_icons.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/window_services.h"
#include "store/local_store.h"
#include "store/ui_text.h"

namespace {

constexpr const char* window_id = "favorites_window";
constexpr int list_id = 1040;
constexpr int delete_id = 1004;
constexpr int save_id = 1042;
// 180 / pi as the single-precision constant the angles were always converted with.
constexpr float degrees_per_radian = 57.29578f;

void report(const db::db_error& e) {
    report_error(e.what());
}

// The name of the row at the position in name order; none past the last row. The empty name is a name:
// a view may be saved under it, so it must be deletable too.
std::optional<std::string> name_at(int position) {
    db::statement s(db::get_connection());
    s.prepare("select name from favorites order by name limit 1 offset ?", std::make_tuple(position));
    std::string name;
    if (!s.fetch_value(name)) return std::nullopt;
    return name;
}

// Storing under a name already listed replaces that view, which the user may still want: true when the
// name is new or the user agreed.
bool replacing_agreed(const std::string& name) {
    const std::vector<std::string> names = favorite_names();
    if (std::find(names.begin(), names.end(), name) == names.end()) return true;
    const std::string question =
        (boost::format("A view named \"%1%\" exists already. Replace it with the current view?") % name)
            .str();
    return question_dialog(question, "button:ok", "button:cancel", nullptr);
}

}  // namespace

std::vector<std::string> favorite_names() {
    std::vector<std::string> names;
    try {
        db::statement s(db::get_connection());
        s.prepare("select name from favorites order by name");
        std::string name;
        while (s.fetch(std::tie(name))) {
            names.push_back(name);
            name.clear();
        }
    } catch (const db::db_error& e) {
        report(e);
    }
    return names;
}

std::optional<favorite_view> favorite_at(int position) {
    try {
        db::statement s(db::get_connection());
        s.prepare("select phi, theta, focalLen, rotation from favorites order by name limit 1 offset ?",
                  std::make_tuple(position));
        favorite_view v;
        if (s.fetch(std::tie(v.phi, v.theta, v.focal_len, v.rotation))) return v;
    } catch (const db::db_error& e) {
        report(e);
    }
    return std::nullopt;
}

void save_favorite(const std::string& name, const favorite_view& v) {
    try {
        db::get_connection().execute(
            "replace into favorites (name, phi, theta, focalLen, rotation) VALUES(?, ?, ?, ?, ?)",
            std::make_tuple(name, v.phi, v.theta, v.focal_len, v.rotation));
    } catch (const db::db_error& e) {
        report(e);
    }
}

void delete_favorite_at(int position) {
    try {
        if (const auto name = name_at(position))
            db::get_connection().execute("delete from favorites where name=?", std::make_tuple(*name));
    } catch (const db::db_error& e) {
        report(e);
    }
}

favorite_view current_camera_view() {
    return {camera_tilt, camera_rotation, camera_altitude, auto_rotation_speed};
}

void go_to_view(const favorite_view& v) {
    const double k = degrees_per_radian;
    window_calls().favorite_fly(-v.phi * k, -v.theta * k, v.focal_len, v.rotation);
}

CFavoritesDialog::CFavoritesDialog(wxWindow** holder)
    : wxDialog(nullptr, wxID_ANY, "Favorite Views", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX),
      holder_(holder) {
    const dialog_units du(this);
    SetIcon(program_icon(small_program_icon));
    owned_by_main_window(this);
    SetClientSize(du.size(186, 94));
    auto* names = new wxListBox(this, list_id, du.point(7, 7), du.size(172, 62), 0, nullptr,
                                wxLB_SINGLE | wxLB_NEEDED_SB | wxBORDER_SIMPLE);
    auto* remove = new wxButton(this, delete_id, "Delete", du.point(129, 75), du.size(50, 14));
    auto* save = new wxButton(this, save_id, "Save Current...", du.point(70, 75), du.size(64, 14));
    if (ui_texts_loaded()) {
        SetTitle(ui_wx("flist:title"));
        save->SetLabel(ui_wx("flist:save"));
        remove->SetLabel(ui_wx("button:delete"));
    }
    names->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { go_to_favorite(); });
    names->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { enable_delete(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_favorite(); });
    save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save_current_view(); });
    Bind(wxEVT_CLOSE_WINDOW, &CFavoritesDialog::on_close, this);
    Bind(wxEVT_SIZE, &CFavoritesDialog::on_size, this);
    close_on_escape(this);
    take_main_window_keys(this);
    // The template's size is the least at which the buttons stand apart below the list.
    SetMinClientSize(GetClientSize());
    if (!restore_position()) place_clear_of_shown_windows(this);
    place_controls();
    fill_favorites();
}

CFavoritesDialog::~CFavoritesDialog() {
    if (holder_ && *holder_ == this) *holder_ = nullptr;
}

wxListBox* CFavoritesDialog::list() const {
    return static_cast<wxListBox*>(FindWindow(list_id));
}

bool CFavoritesDialog::restore_position() {
    rect r;
    if (!get_window_rect(window_id, r) || r.right <= r.left || r.bottom <= r.top) return false;
    place_on_screen(this, wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    return true;
}

void CFavoritesDialog::fill_favorites() {
    wxListBox* names = list();
    names->Clear();
    for (const std::string& name : favorite_names())
        names->Append(text_to_wx(name));
    if (names->GetCount() > 0) names->SetSelection(0);
    enable_delete();
    names->Refresh();
    Refresh();
}

void CFavoritesDialog::enable_delete() {
    if (wxWindow* remove = delete_button())
        enable_keeping_keys(remove, list()->GetSelection() != wxNOT_FOUND, list());
}

wxWindow* CFavoritesDialog::delete_button() const {
    return FindWindow(delete_id);
}

void CFavoritesDialog::go_to_favorite() {
    const int position = list()->GetSelection();
    if (position == wxNOT_FOUND) return;
    if (const auto view = favorite_at(position)) go_to_view(*view);
}

void CFavoritesDialog::save_current_view() {
    std::string name;
    if (!input_dialog(name, ui_text("flist:save_view"))) return;
    // A name of blanks lists as a row that cannot be told from another.
    if (!has_visible_character(name)) {
        message_dialog("Please enter a name for the view.", nullptr);
        return;
    }
    if (!replacing_agreed(name)) return;
    save_favorite(name, current_camera_view());
    fill_favorites();
}

void CFavoritesDialog::delete_favorite() {
    const int position = list()->GetSelection();
    if (position == wxNOT_FOUND) return;
    if (!question_dialog(ui_text("notify:del_view"), "button:ok", "button:cancel", nullptr)) return;
    list()->Delete(static_cast<unsigned>(position));
    delete_favorite_at(position);
    fill_favorites();
}

void CFavoritesDialog::on_size(wxSizeEvent& event) {
    event.Skip();
    place_controls();
    Refresh();
}

// The list fills the window above the two buttons, which keep their size at the bottom right. The distances
// are those of the template's font in dialog units (20 and 45, 80, 190 and 30 of its pixels), so the buttons
// neither overlap nor leave the window whatever the font.
void CFavoritesDialog::place_controls() {
    const dialog_units du(this);
    const wxSize client = GetClientSize();
    const wxSize list_less = du.size(13, 28);
    const wxSize from_corner = du.size(53, 18);
    if (wxWindow* names = list()) names->SetSize(client.x - list_less.x, client.y - list_less.y);
    if (wxWindow* remove = FindWindow(delete_id))
        remove->Move(client.x - from_corner.x, client.y - from_corner.y);
    if (wxWindow* save = FindWindow(save_id))
        save->Move(client.x - du.size(127, 0).x, client.y - from_corner.y);
}

void CFavoritesDialog::on_close(wxCloseEvent&) {
    if (!IsIconized() && !IsMaximized()) {
        const wxRect r = GetScreenRect();
        set_window_rect(window_id, rect(r.x, r.y, r.x + r.width, r.y + r.height));
    }
    if (holder_ && *holder_ == this) *holder_ = nullptr;
    holder_ = nullptr;
    // No longer held by anyone: the window goes with its closing.
    Destroy();
}
