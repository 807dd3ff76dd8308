// Favourite views: named camera positions kept in table favorites, and the tool window that lists them by
// name, saves the current view under a name, flies to a view on a double click and deletes views.
#pragma once

#include <wx/dialog.h>
#include <wx/listbox.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mv2_win/user_rows_window.h"

// The camera of a saved view: tilt, rotation, altitude and auto-rotation speed.
struct favorite_view {
    double phi = 0;
    double theta = 0;
    double focal_len = 0;
    double rotation = 0;
};

// The names in the table's order by name (byte order), which is also the order of the list's positions.
std::vector<std::string> favorite_names();
// The view at that position of the name order.
std::optional<favorite_view> favorite_at(int position);
// Stores the view under the name, replacing a view of that name.
void save_favorite(const std::string& name, const favorite_view& view);
// Deletes the view at that position; a view with an empty name is never deleted.
void delete_favorite_at(int position);
// The live camera as a view.
favorite_view current_camera_view();
// Flies the globe to the view (through the window services' favorite_fly).
void go_to_view(const favorite_view& view);

class CFavoritesDialog : public wxDialog, public user_rows_window {
  public:
    // holder: the application's reference to this window, cleared when the close box closes it.
    explicit CFavoritesDialog(wxWindow** holder);
    // The program ends when its main window closes; this window goes at the application's exit.
    bool ShouldPreventAppExit() const override { return false; }
    ~CFavoritesDialog() override;

    void fill_favorites();
    void reload_user_rows() override { fill_favorites(); }
    void go_to_favorite();
    void save_current_view();
    void delete_favorite();

    wxListBox* list() const;
    wxWindow* delete_button() const;

  private:
    void on_close(wxCloseEvent& event);
    void on_size(wxSizeEvent& event);
    void place_controls();
    // Delete acts on the selected view: usable with one, not without.
    void enable_delete();
    // Moves the window to its kept place; false when none is kept.
    bool restore_position();

    wxWindow** holder_;
};
