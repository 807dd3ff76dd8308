/*
 * Draws the program's icons at run time. globe_picture paints the globe into a 24-bit bitmap on
 * black, then copies it into an image whose alpha keeps only a disc. program_icon picks the side
 * from the icon id.
 */
#include "mv2_win/program_icons.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace {

// A blue disc with a brighter day side and two green lands on a transparent ground, scaled to the side.
wxBitmap globe_picture(int side) {
    wxImage image(side, side);
    image.InitAlpha();
    wxBitmap bitmap(side, side, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Shapes are laid out on a 16-unit grid, and at rounds to whole pixels: at side 32 the
        // outer radius at(7.5) is 15, and at side 16 it is 8.
        const double unit = side / 16.0;
        auto at = [unit](double v) { return static_cast<int>(v * unit + 0.5); };
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(20, 60, 140)));
        dc.DrawCircle(at(8), at(8), at(7.5));
        dc.SetBrush(wxBrush(wxColour(50, 110, 190)));
        dc.DrawCircle(at(7), at(7), at(5.5));
        dc.SetBrush(wxBrush(wxColour(60, 140, 70)));
        dc.DrawEllipse(at(3.5), at(4), at(5), at(4));
        dc.DrawEllipse(at(8.5), at(8), at(3.5), at(5));
    }
    // Everything outside the disc stays see-through.
    const wxImage drawn = bitmap.ConvertToImage();
    const double centre = (side - 1) / 2.0, radius = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            image.SetRGB(x, y, drawn.GetRed(x, y), drawn.GetGreen(x, y), drawn.GetBlue(x, y));
            const double dx = x - centre, dy = y - centre;
            // At side 16 the centre is 7.5 and the radius 8, so the corner (0,0) lies at squared
            // distance 112.5 > 64 and turns transparent.
            image.SetAlpha(x, y, dx * dx + dy * dy <= radius * radius ? 255 : 0);
        }
    return wxBitmap(image);
}

}  // namespace

wxIcon program_icon(int id) {
    int side = 0;
    if (id == small_program_icon) side = 16;
    if (id == large_program_icon) side = 32;
    wxIcon icon;
    if (side > 0) icon.CopyFromBitmap(globe_picture(side));
    return icon;
}
