/*
 * Shows an offscreen_image in a borderless window. Derived controls draw into the image through
 * attach_port, and each paint copies the pixels to the window through cairo, stretched to the
 * client size. Images that are not 32 bits deep are first converted into the staging_ buffer,
 * which is reused while its size matches.
 */
#include "mv2_win/offscreen_static.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <cairo.h>

COffscreenStatic::COffscreenStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // With paint style, the paint handler covers the whole area itself, so the toolkit does not
    // erase the background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &COffscreenStatic::on_paint, this);
}

COffscreenStatic::~COffscreenStatic() {
    image_.release();
}

media::graphics_port* COffscreenStatic::attach_port() {
    return image_.port();
}

void COffscreenStatic::on_paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // An empty or zero-sized image would give a zero divisor in the scale below, so nothing is
    // drawn.
    if (image_.empty() || image_.width() <= 0 || image_.height() <= 0) return;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    // The image may be of any depth; cairo reads 32-bit words, so it is shown through a 32-bit copy.
    const media::pixel_buffer* source = image_.pixmap();
    if (source->depth() != 32) {
        if (staging_.width() != source->width() || staging_.height() != source->height())
            staging_.create(source->width(), source->height(), 32);
        media::copy_pixels(*source, staging_, source->bounds(), staging_.bounds());
        source = &staging_;
    }
    const wxSize client = GetClientSize();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(source->pixels()), CAIRO_FORMAT_RGB24,
                                            source->width(), source->height(), source->row_bytes());
    // The scale makes the whole image fill the client area: a 100x50 image in a 200x200 client is
    // stretched 2x across and 4x down, with nearest-pixel filtering.
    cairo_scale(cr, static_cast<double>(client.x) / source->width(),
                static_cast<double>(client.y) / source->height());
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}
