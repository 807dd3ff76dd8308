// The screen-saver preview: a picture of the program centred on black, drawn inside the preview area that
// another program gives by its window id.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

// Where a picture of the size is drawn so that it sits centred in the client area (integer halves, so an
// odd leftover pixel falls to the right and below; a picture larger than the area overhangs evenly).
wxPoint centred_origin(const wxRect& client, const wxSize& picture);

// The picture the preview shows; invalid when it cannot be read.
wxBitmap load_preview_bitmap();

class CPreviewWnd : public wxFrame {
  public:
    // A borderless window of the size; the caller puts it into the host's window.
    explicit CPreviewWnd(const wxSize& size);

  private:
    void on_paint(wxPaintEvent& event);

    wxBitmap bitmap_;
};
