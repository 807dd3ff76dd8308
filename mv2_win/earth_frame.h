// The main window: the menu bar with its accelerators and open-time rules, the globe view in its client
// area, and its rectangle kept between runs.
#pragma once

#include <wx/frame.h>

#include "mv2_win/menu_model.h"

class CEarthView;
class wxMenu;
class wxTextEntry;

// A menu item's label: the UI text of its key, or the resource's text while no UI texts are loaded.
wxString menu_text(const char* key, const char* resource_text);

// The window-position id of the main window.
constexpr const char* main_window_id = "main_window";

class CEarthFrame : public wxFrame {
  public:
    // whole_screen: the screen-saver mode's borderless frame over the whole screen, without menus; with a
    // host size, the same frame made to fill a screen-saver host's window instead of the screen.
    explicit CEarthFrame(bool whole_screen, const wxSize& host_size = wxDefaultSize);
    ~CEarthFrame() override;

    CEarthView* view() const { return view_; }
    // Gives every item its UI text (the resource texts stay while no texts are loaded).
    void build_menus();
    // Stores the rectangle as "main_window" when the window is in its normal state.
    void save_window_rect();
    // Moves the window to the stored rectangle, when one is stored.
    void restore_window_rect();
    // The screen-saver full screen of a running application: the menu bar and borders go, the window
    // covers the screen; leaving it brings them back.
    void show_full_screen(bool on);
    // A title set while a full screen is on is ignored.
    void SetTitle(const wxString& title) override;

  protected:
    bool TryBefore(wxEvent& event) override;

  private:
    wxMenuBar* make_menu_bar();
    void on_menu_open(wxMenuEvent& event);
    // Puts the File pop-up's Ctrl-dependent items in place before the toolkit sizes it.
    void prepare_file_menu();
    menu_state current_menu_state() const;
    void on_command(wxCommandEvent& event);
    void on_size(wxSizeEvent& event);
    void on_close(wxCloseEvent& event);
    void apply_changes(wxMenu* menu, const popup_changes& changes);
    menu_popup popup_kind(wxMenu* menu) const;
    // The window's rectangle on the screen without a window manager's frame.
    wxRect own_rect() const;

    CEarthView* view_ = nullptr;
    bool full_screen_;
    // Ctrl was held when a menu of the bar last opened; the commands run their Ctrl variants by it.
    bool ctrl_menu_variant_ = false;
    // The frame's last size event outside a full screen reported it maximised.
    bool main_window_maximized_ = false;
    bool placed_ = false;
};

// The frame of this process, null outside its lifetime.
CEarthFrame* main_frame();

// The text field that has the keyboard focus; null when the focus is elsewhere.
wxTextEntry* focused_text_entry();
