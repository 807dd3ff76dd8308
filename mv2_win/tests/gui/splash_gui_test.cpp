// The splash window in this process: where its status, version and detail lines land on the picture, to the
// pixel, as the screen shows them.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "in_process_toolkit.h"
#include "mv2_win/splash_window.h"

namespace {

using namespace gui_test;

// The picture is 480 x 300; the window is 8 wider and 20 higher.
constexpr int window_width = 480 + 8;
constexpr int window_height = 300 + 20;

struct box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty while right < left
    bool operator==(const box&) const = default;
};

std::string describe(const box& b) {
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ") to (" + std::to_string(b.right) +
           ", " + std::to_string(b.bottom) + ")";
}

// The pixels a text adds when drawn white at (0, 0) in the splash's font: its ink, relative to where it is
// drawn; and the line height and text width the window measures with.
struct text_ink {
    box ink;
    int line = 0, width = 0;
};

text_ink measure(const wxString& text) {
    wxBitmap bitmap(400, 60, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(text, 0, 0);
    text_ink t;
    int height = 0, descent = 0, leading = 0;
    dc.GetTextExtent("Ag", nullptr, &height, &descent, &leading);
    t.line = height + leading;
    t.width = dc.GetTextExtent(text).x;
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    t.ink = {image.GetWidth(), image.GetHeight(), -1, -1};
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) | image.GetGreen(x, y) | image.GetBlue(x, y)) {
                t.ink.left = std::min(t.ink.left, x);
                t.ink.top = std::min(t.ink.top, y);
                t.ink.right = std::max(t.ink.right, x);
                t.ink.bottom = std::max(t.ink.bottom, y);
            }
    return t;
}

// The pixels that differ between the two screens, inside the window at the origin, relative to it.
box changed(const screenshot& a, const screenshot& b, wxPoint origin) {
    box c{window_width, window_height, -1, -1};
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x)
            if (a.at(origin.x + x, origin.y + y) != b.at(origin.x + x, origin.y + y)) {
                c.left = std::min(c.left, x);
                c.top = std::min(c.top, y);
                c.right = std::max(c.right, x);
                c.bottom = std::max(c.bottom, y);
            }
    return c;
}

// The screen once the window's paint has reached the server: the window paints as its texts change.
screenshot shown() {
    Display* d = in_process_toolkit::get().display();
    XSync(d, False);
    return grab_screen(d);
}

TEST(splash_gui_test, the_status_version_and_detail_lines_land_where_the_picture_keeps_them) {
    ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
    auto* splash = new CSplashWindow;
    ASSERT_TRUE(splash->create());
    ASSERT_TRUE(wait_shown(splash));
    const wxPoint origin = splash->ClientToScreen(wxPoint(0, 0));
    ASSERT_EQ(splash->GetClientSize(), wxSize(window_width, window_height));

    const wxString text = "Loading data layers: WWW";
    const text_ink t = measure(text);
    // The status line ends 8 pixels above the window's lower edge; the second line lies 4 pixels above it.
    const int status_top = window_height - 8 - t.line;
    const int second_top = status_top - t.line - 4;
    struct line {
        const char* name;
        std::function<void(const wxString&)> set;
        int x, y;
    };
    const line lines[] = {
        {"status", [&](const wxString& s) { splash->set_status(s); }, 0, status_top},
        {"version", [&](const wxString& s) { splash->set_version(s); }, 0, second_top},
        // Centred on the window: its left edge half its width left of the middle.
        {"detail", [&](const wxString& s) { splash->set_detail(s); }, window_width / 2 - t.width / 2,
         second_top},
    };
    for (const line& l : lines) {
        SCOPED_TRACE(l.name);
        const screenshot before = shown();
        l.set(text);
        const screenshot after = shown();
        after.save_png(std::string(MIROVANTA_BINARY_DIR) + "/splash_" + l.name + "_line.png");
        const box want{l.x + t.ink.left, l.y + t.ink.top, l.x + t.ink.right, l.y + t.ink.bottom};
        const box got = changed(before, after, origin);
        EXPECT_TRUE(got == want) << "drawn at " << describe(got) << ", wanted at " << describe(want);
        l.set("");
    }
    splash->Destroy();
    pump_until([] { return false; }, std::chrono::milliseconds(50));
}

}  // namespace
