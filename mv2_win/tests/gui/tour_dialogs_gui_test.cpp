// The tour of the program's dialog classes in this process, each built as the program builds it over a
// database with the sample server's English texts: every shown control lies inside the client area, apart
// from the others and clear of the window's edges; and the About picture, drawn by the toolkit, carries its
// lines where each stands out 3:1 from the picture under it and stays within the picture. Each dialog is
// kept as a screenshot in the gallery of build/tour.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>

#include "foundation/db/database.h"
#include "in_process_toolkit.h"
#include "mv2_win/about_dialog.h"
#include "mv2_win/agreement_dialog.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/daylight_window.h"
#include "mv2_win/dialogs.h"
#include "mv2_win/favorites_window.h"
#include "mv2_win/location_dialog.h"
#include "mv2_win/preferences_dialog.h"
#include "mv2_win/proxy_dialog.h"
#include "mv2_win/screen_saver_settings_dialog.h"
#include "mv2_win/webcam_dialog.h"
#include "mv2_win/webcam_list_window.h"
#include "sample_server/data/ui_texts.h"
#include "store/app_settings.h"
#include "store/schema.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"
#include "test_support/text_legibility.h"
#include "tour_gallery.h"
#include "window_geometry.h"

// The X headers' macros come last.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using namespace gui_test;

constexpr const char* area = "6 dialogs as the program lays them out";

media::rgb_color colour_of(unsigned rgb) {
    const auto channel = [](unsigned v) { return static_cast<std::uint16_t>(v * 0x101); };
    return {channel(rgb >> 16 & 0xFF), channel(rgb >> 8 & 0xFF), channel(rgb & 0xFF)};
}

double luminance(unsigned rgb) {
    return test_support::relative_luminance(colour_of(rgb));
}

// The shown controls that touch an edge of the client area, or come closer than 6 pixels to its left or right
// side: a control flush with the window's edge, or a text that seems to run into its side.
std::vector<std::string> edge_faults(wxWindow* window) {
    constexpr int side_margin = 6;
    std::vector<std::string> faults;
    const wxSize client = window->GetClientSize();
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        const wxRect r = child->GetRect();
        if (r.x <= 0 || r.y <= 0 || r.GetRight() >= client.x - 1 || r.GetBottom() >= client.y - 1)
            faults.push_back(describe(child) + " runs flush into the edge of the client area " +
                             std::to_string(client.x) + " x " + std::to_string(client.y));
        else if (r.x < side_margin || r.GetRight() > client.x - 1 - side_margin)
            faults.push_back(describe(child) + " comes within " + std::to_string(side_margin) +
                             " pixels of a side of the client area " + std::to_string(client.x) + " x " +
                             std::to_string(client.y));
    }
    return faults;
}

// The framed text boxes whose letters come closer than a few pixels to the frame's left or top side, read
// from the screen: a text pressed against its frame reads as cut.
std::vector<std::string> text_box_faults(wxWindow* window, const screenshot& shot) {
    constexpr int least_gap = 3;
    std::vector<std::string> faults;
    for (wxWindow* child : window->GetChildren()) {
        auto* box = dynamic_cast<wxTextCtrl*>(child);
        if (!box || !box->IsShown() || !box->IsMultiLine() || box->GetBorder() == wxBORDER_NONE) continue;
        const wxRect r = box->GetScreenRect();
        // The frame is the box's outermost pixel; the letters are the dark pixels inside it.
        int left = r.width, top = r.height;
        for (int y = r.y + 1; y < r.GetBottom() && y < shot.height; ++y)
            for (int x = r.x + 1;
                 x < r.GetRight() - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) && x < shot.width; ++x)
                if (luminance(shot.at(x, y)) < 0.2) {
                    left = std::min(left, x - r.x - 1);
                    top = std::min(top, y - r.y - 1);
                }
        if (left == r.width)
            faults.push_back(describe(box) + " shows no text");
        else if (left < least_gap || top < least_gap)
            faults.push_back(describe(box) + " draws its text " + std::to_string(left) +
                             " pixels from its left frame and " + std::to_string(top) +
                             " from its top frame");
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += (s.empty() ? "" : "; ") + l;
    return s;
}

class tour_dialogs : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        create_schema(db::get_connection());
        reset_app_settings_variables();
        for (const auto& language : sample::ui_languages()) {
            db::get_connection().execute("insert into language values(?, ?)",
                                         std::make_tuple(language.code, language.name));
            for (const auto& [id, value] : language.texts)
                db::get_connection().execute("insert into lang_text (lang, id, value) values(?, ?, ?)",
                                             std::make_tuple(language.code, id, value));
        }
        load_language_texts("eng");
    }
    void TearDown() override { db::close_all_connections(); }

    // Shows the window, checks its layout and keeps its screenshot; then closes it.
    void visit(int order, const std::string& name, wxTopLevelWindow* w) {
        w->Show();
        w->Raise();
        ASSERT_TRUE(wait_shown(w)) << name;
        pump_until([&] { return false; }, std::chrono::milliseconds(300));
        tour_record r(area, order, name);
        r.check(layout_faults(w).empty(), "every control lies inside the client area, apart from the others",
                joined(layout_faults(w)));
        r.check(edge_faults(w).empty(), "no control runs flush into the window's edge or near its sides",
                joined(edge_faults(w)));
        const screenshot shot = grab_screen(in_process_toolkit::get().display());
        r.check(text_box_faults(w, shot).empty(), "each framed text box keeps its text clear of its frame",
                joined(text_box_faults(w, shot)));
        r.save(shot);
        w->Destroy();
        pump_until([&] { return false; }, std::chrono::milliseconds(100));
    }

    test_support::temp_database database_;
};

TEST_F(tour_dialogs, every_dialog_keeps_its_controls_apart_and_inside_and_the_about_lines_stand_out) {
    forget_tour_area(area);
    int order = 0;
    wxWindow* slot = nullptr;
    bool flag = true;
    const std::vector<std::pair<std::string, std::function<wxTopLevelWindow*()>>> dialogs = {
        {"About", [] { return new CAboutDialog(nullptr); }},
        {"Licence agreement", [] { return new CAgreementDialog(nullptr); }},
        {"Preferences", [] { return new CPreferencesDialog(nullptr); }},
        {"Locations", [&] { return new CCityListDialog(&slot); }},
        {"Webcams", [&] { return new CWebcamListDialog(&slot); }},
        {"Favorite Views", [&] { return new CFavoritesDialog(&slot); }},
        {"Daylight Animation", [&] { return new CDaylightDialog(&slot); }},
        {"Edit Location", [] { return new CEditLocationDialog("", nullptr); }},
        {"Edit Webcam", [] { return new CEditWebcamDialog("", nullptr); }},
        {"Notice", [&] { return new CNoticeDialog(nullptr, ui_text("notify:warn_overwrite"), &flag); }},
        {"Question",
         [&] {
             return new CConfirmDialog(nullptr, ui_text("notify:del_view"), "button:ok", "button:cancel",
                                       &flag);
         }},
        {"Prompt", [] { return new CTextPromptDialog(nullptr, ui_text("flist:save_view"), ""); }},
        {"Proxy log-in", [] { return new CProxyLoginDialog(nullptr); }},
        {"Screen-saver settings",
         [] { return new CScreenSaverSettingsDialog(nullptr, screen_saver_choices{}); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        slot = nullptr;
        visit(++order, name + " laid out", make());
    }

    // The About picture: what the dialog draws over its picture, found as the pixels that differ from the
    // bare picture, in runs of text a line high.
    {
        auto* about = new CAboutDialog(nullptr);
        about->Show();
        ASSERT_TRUE(wait_shown(about));
        about->Refresh();
        pump_until([&] { return false; }, std::chrono::milliseconds(500));
        const screenshot shown = client_area_shot(about);
        const wxImage bare = about->picture().ConvertToImage();
        ASSERT_EQ(shown.width, bare.GetWidth());
        ASSERT_EQ(shown.height, bare.GetHeight());
        auto bare_at = [&](int x, int y) {
            return static_cast<unsigned>(bare.GetRed(x, y)) << 16 |
                   static_cast<unsigned>(bare.GetGreen(x, y)) << 8 | bare.GetBlue(x, y);
        };
        // The credits box is a control of its own, not part of the picture.
        const wxRect credits = about->credits()->GetRect();
        const int w = shown.width, h = shown.height;
        std::vector<int> mark(static_cast<std::size_t>(w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mark[static_cast<std::size_t>(y * w + x)] =
                    !credits.Contains(x, y) && shown.at(x, y) != bare_at(x, y);
        // Runs of text: changed pixels joined to others up to 4 pixels apart across and 1 down.
        struct text_run {
            int left, top, right, bottom;
            std::vector<int> pixels;
        };
        std::vector<text_run> runs;
        for (int start = 0; start < w * h; ++start) {
            if (mark[static_cast<std::size_t>(start)] != 1) continue;
            text_run run{w, h, 0, 0, {}};
            std::vector<int> todo{start};
            mark[static_cast<std::size_t>(start)] = 2;
            while (!todo.empty()) {
                const int at = todo.back();
                todo.pop_back();
                run.pixels.push_back(at);
                const int x = at % w, y = at / w;
                run.left = std::min(run.left, x);
                run.right = std::max(run.right, x + 1);
                run.top = std::min(run.top, y);
                run.bottom = std::max(run.bottom, y + 1);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int& m = mark[static_cast<std::size_t>(ny * w + nx)];
                        if (m == 1) {
                            m = 2;
                            todo.push_back(ny * w + nx);
                        }
                    }
            }
            if (run.pixels.size() >= 20) runs.push_back(std::move(run));
        }
        tour_record r(area, ++order, "About picture");
        r.check(runs.size() >= 3, "its version, copyright and disclaimer lines are drawn",
                std::to_string(runs.size()) + " runs of text found");
        std::string faint, cut;
        for (const auto& run : runs) {
            // The text's colour: the brightest of what it drew (the lines are white).
            unsigned face = 0;
            for (int at : run.pixels)
                if (luminance(shown.at(at % w, at / w)) > luminance(face)) face = shown.at(at % w, at / w);
            // What lies under the line: the bare picture over the line's box; the share of it that the
            // text's colour does not stand out from 3:1.
            int under = 0, faint_ground = 0;
            for (int y = run.top; y < run.bottom; ++y)
                for (int x = run.left; x < run.right; ++x) {
                    ++under;
                    faint_ground +=
                        test_support::contrast_ratio(luminance(face), luminance(bare_at(x, y))) < 3.0;
                }
            const std::string where = std::to_string(run.right - run.left) + " x " +
                                      std::to_string(run.bottom - run.top) + " at " +
                                      std::to_string(run.left) + ", " + std::to_string(run.top);
            if (faint_ground * 10 > under)
                faint += (faint.empty() ? "" : "; ") + std::string("the line ") + where + " lies on " +
                         std::to_string(faint_ground * 100 / under) +
                         "% ground it does not stand out from 3:1 (the picture's own lettering)";
            // A line may start at the picture's left edge; one that reaches its right or bottom edge is cut.
            if (run.right >= w || run.bottom >= h)
                cut += (cut.empty() ? "" : "; ") + std::string("the line ") + where +
                       " runs to the picture's edge";
        }
        r.check(faint.empty(), "every line stands out 3:1 from the picture under it", faint);
        r.check(cut.empty(), "no line runs past the picture", cut);
        r.save(shown);
        about->Destroy();
        pump_until([&] { return false; }, std::chrono::milliseconds(100));
    }
}

}  // namespace
