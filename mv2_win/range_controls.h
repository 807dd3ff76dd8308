// What the city and webcam list windows share below their lists: the display-range slider with its end
// marks and caption, the New / Edit / Delete buttons, their layout against the window's lower edge, and the
// window's saved rectangle.
#pragma once

#include <string>

class wxButton;
class wxDialog;
class wxSlider;
class wxStaticText;
class wxWindow;

// The default texts, shown while no UI texts are loaded.
struct range_control_texts {
    const char* caption_key;
    const char* caption;
    const char* new_button;
    const char* edit_button;
    const char* delete_button;
};

class range_controls {
  public:
    range_controls(wxWindow* parent, const range_control_texts& texts);

    // Places the controls for a client area of cx by cy pixels.
    void layout(int cx, int cy);
    // The top of the highest of the controls as last laid out: the list above them ends before it.
    int top() const;
    // The narrowest client area at which the controls stand apart.
    int least_width() const;
    // How far above the client area's lower edge the controls begin.
    int height() const;
    // The controls that act on a selected row; one that had the keyboard when disabled hands it to `list`.
    void enable_row_controls(bool enabled, wxWindow* list);

    wxSlider* slider() const { return slider_; }
    wxButton* new_button() const { return new_; }
    wxButton* edit_button() const { return edit_; }
    wxButton* delete_button() const { return delete_; }
    wxStaticText* caption() const { return caption_; }

  private:
    // Where each control of the two rows begins for a client area cx wide.
    struct row_places {
        int low, caption, high, new_button, edit, delete_button;
    };
    row_places places(int cx) const;

    wxSlider* slider_;
    wxButton* new_;
    wxButton* edit_;
    wxButton* delete_;
    wxStaticText* low_;
    wxStaticText* high_;
    wxStaticText* caption_;
};

// Moves and sizes the window to its rectangle saved under the id and shows it on top; the saved width, or 0
// when there is none.
int restore_window_rect(wxDialog* window, const std::string& id);
// Saves the window's rectangle under the id unless it is minimised or maximised.
void save_window_rect(wxDialog* window, const std::string& id);
