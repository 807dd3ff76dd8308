/*
 * Draws the screen-saver preview. The picture embedded as PNG bytes is decoded once, when the
 * window is built. Each paint fills the client area black and draws the picture at the place
 * centred_origin gives, or fills it white when decoding gave no bitmap. Painting goes through a
 * buffered DC, so the fill and the picture reach the screen together.
 */
#include "mv2_win/preview_window.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "mv2_win/preview_bitmap_data.h"

wxPoint centred_origin(const wxRect& client, const wxSize& picture) {
    // For example, a 30x20 picture in a 100x50 area at the origin starts at (35, 15).
    return {client.x + client.width / 2 - picture.x / 2, client.y + client.height / 2 - picture.y / 2};
}

wxBitmap load_preview_bitmap() {
    const auto data = preview_bitmap_png();
    if (data.empty()) return wxBitmap();
    // The PNG handler is added only when absent, so repeated loads do not register it twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data.data(), data.size());
    wxImage image;
    // A damaged picture loads as nothing: the preview then shows white, never garbage.
    wxLogNull quiet;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk()) return wxBitmap();
    return wxBitmap(image);
}

CPreviewWnd::CPreviewWnd(const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, wxString(), wxPoint(0, 0), size,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFULL_REPAINT_ON_RESIZE),
      bitmap_(load_preview_bitmap()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPreviewWnd::on_paint, this);
}

void CPreviewWnd::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect client = GetClientRect();
    if (!bitmap_.IsOk()) {
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawRectangle(client);
        return;
    }
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(client);
    dc.DrawBitmap(bitmap_, centred_origin(client, bitmap_.GetSize()), false);
}
