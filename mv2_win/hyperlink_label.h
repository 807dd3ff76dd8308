// A one-line label showing a web address: underlined and blue while the pointer is over it, and opening the
// address in the browser when clicked (never in kiosk mode). The hover state is polled every 100 ms while
// the pointer moves over it, so no leave event is needed. An address wider than the label ends in an
// ellipsis.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

class CHyperlinkLabel : public wxWindow {
  public:
    CHyperlinkLabel(wxWindow* parent, wxWindowID id, const wxString& address, const wxPoint& pos,
                    const wxSize& size);
    ~CHyperlinkLabel() override;

    bool hovering() const { return hovering_; }
    // The address as drawn: cut with an ellipsis where the label is too narrow for all of it, so a cut
    // address shows that it is cut.
    wxString shown_text() const;
    // Paints, counted for tests that check a move inside does not repaint.
    int paints() const { return paints_; }

    // The handlers, also reached directly by tests.
    void on_left_down(wxMouseEvent& event);
    void on_motion(wxMouseEvent& event);
    void on_timer(wxTimerEvent& event);

  private:
    void on_paint(wxPaintEvent& event);
    bool pointer_inside() const;

    wxFont normal_font_;
    wxFont hover_font_;
    wxTimer hover_timer_;
    bool hovering_ = false;
    int paints_ = 0;
};
