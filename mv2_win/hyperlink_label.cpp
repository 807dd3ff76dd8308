/*
 * Draws the address in one of two fonts on a fixed grey background and opens it on a left click.
 * Hovering is tracked by a 100 ms timer that each motion restarts. When the timer fires, it
 * compares the pointer's screen position with the label, so leaving is noticed without a leave
 * event. The label repaints only when the hover state changes.
 */
#include "mv2_win/hyperlink_label.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "platform/os/browser.h"

namespace {
constexpr int hover_timer_id = 500;
}

CHyperlinkLabel::CHyperlinkLabel(wxWindow* parent, wxWindowID id, const wxString& address, const wxPoint& pos,
                                 const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE), hover_timer_(this, hover_timer_id) {
    SetLabel(address);
    normal_font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A zero width lets the font pick its width for a 9-pixel height.
    normal_font_.SetPixelSize(wxSize(0, 9));
    hover_font_ = normal_font_.Underlined();
    // The paint handler clears the whole label itself, through a buffered context.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CHyperlinkLabel::on_paint, this);
    Bind(wxEVT_LEFT_DOWN, &CHyperlinkLabel::on_left_down, this);
    Bind(wxEVT_MOTION, &CHyperlinkLabel::on_motion, this);
    Bind(wxEVT_TIMER, &CHyperlinkLabel::on_timer, this, hover_timer_id);
}

CHyperlinkLabel::~CHyperlinkLabel() {
    hover_timer_.Stop();
}

void CHyperlinkLabel::on_paint(wxPaintEvent&) {
    ++paints_;
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(229, 229, 229)));
    dc.Clear();
    // Solid mode fills the text's cells with the same grey as the cleared background.
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextBackground(wxColour(229, 229, 229));
    dc.SetFont(hovering_ ? hover_font_ : normal_font_);
    dc.SetTextForeground(hovering_ ? wxColour(0, 0, 255)
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.DrawText(shown_text(), 0, 0);
}

wxString CHyperlinkLabel::shown_text() const {
    // Measured in the wider of the two fonts, so the text never grows past the label as the pointer comes.
    wxScreenDC dc;
    dc.SetFont(hover_font_);
    // The cut is made to the client width, so the end of a long address becomes an ellipsis.
    return wxControl::Ellipsize(GetLabel(), dc, wxELLIPSIZE_END, GetClientSize().x);
}

void CHyperlinkLabel::on_left_down(wxMouseEvent&) {
    const wxString address = GetLabel();
    // open_url does nothing in kiosk mode and opens only web addresses.
    if (!address.empty()) open_url(address.utf8_string());
}

void CHyperlinkLabel::on_motion(wxMouseEvent&) {
    // Stopping and restarting on each move pushes the check back another 100 ms, so it never fires
    // while the pointer keeps moving. A move while already hovering does not repaint.
    hover_timer_.Stop();
    if (!hovering_) {
        hovering_ = true;
        Refresh(true);
    }
    hover_timer_.Start(100);
}

bool CHyperlinkLabel::pointer_inside() const {
    return GetScreenRect().Contains(wxGetMousePosition());
}

void CHyperlinkLabel::on_timer(wxTimerEvent&) {
    // Outside, hovering ends and the label repaints. Inside while hovering, polling continues.
    // Inside but not hovering, as when a test calls this directly, hovering starts.
    hover_timer_.Stop();
    if (!pointer_inside()) {
        hovering_ = false;
        Refresh(true);
    } else if (hovering_) {
        hover_timer_.Start(100);
    } else {
        hovering_ = true;
        Refresh(true);
    }
}
