// The About window in this process as a user of the sample server sees it, with the server's English texts:
// the window is its picture, the credits box lies inside it with a margin, and the version, disclaimer and
// copyright lines lie in the picture's dark lower band, clear of its name, of the credits and of each other,
// each standing out from what lies under it. A screenshot of the window is kept in the build folder.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>

#include "foundation/db/database.h"
#include "in_process_toolkit.h"
#include "mv2_win/about_dialog.h"
#include "platform/media/pixel_buffer.h"
#include "sample_server/data/ui_texts.h"
#include "store/app_settings.h"
#include "store/schema.h"
#include "store/ui_text.h"
#include "test_support/temp_database.h"
#include "test_support/text_legibility.h"
#include "window_geometry.h"

namespace {

using namespace gui_test;

std::string text_of(const wxRect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.width) + " x " +
           std::to_string(r.height);
}

// The brightest pixel of the picture within the area, as a relative luminance.
double brightest_under(const wxImage& picture, const wxRect& area) {
    const wxRect inside = area.Intersect(wxRect(picture.GetSize()));
    double brightest = 0;
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x) {
            const auto channel = [](unsigned char v) { return static_cast<std::uint16_t>(v * 257); };
            const media::rgb_color c{channel(picture.GetRed(x, y)), channel(picture.GetGreen(x, y)),
                                     channel(picture.GetBlue(x, y))};
            brightest = std::max(brightest, test_support::relative_luminance(c));
        }
    return brightest;
}

class about_picture_gui_test : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        create_schema(db::get_connection());
        for (const auto& language : sample::ui_languages())
            if (language.code == "eng")
                for (const auto& [key, value] : language.texts)
                    db::get_connection().execute(
                        "insert into lang_text (lang, id, value) values ('eng', ?, ?)",
                        std::make_tuple(key, value));
        load_language_texts("eng");
        own_version = version("2.11.7");
    }
    void TearDown() override { db::close_all_connections(); }

    test_support::temp_database database_;
};

TEST_F(about_picture_gui_test, the_lines_and_the_credits_keep_off_the_name_and_inside_the_window) {
    auto* dialog = new CAboutDialog(nullptr);
    dialog->Show();
    ASSERT_TRUE(wait_shown(dialog));
    ASSERT_TRUE(pump_until([dialog] { return dialog->drawn_lines().size() == 3; })) << "never painted";

    const wxSize client = dialog->GetClientSize();
    ASSERT_TRUE(dialog->picture().IsOk());
    EXPECT_EQ(client, dialog->picture().GetSize()) << "the window is its picture";
    const wxRect window(client);

    const auto faults = layout_faults(dialog);
    EXPECT_TRUE(faults.empty()) << faults.front();
    const wxRect credits = dialog->credits()->GetRect();
    constexpr int margin = 8;
    EXPECT_TRUE(wxRect(window).Deflate(margin).Contains(credits))
        << "the credits box " << text_of(credits) << " keeps " << margin << " pixels from the edges of "
        << text_of(window);

    const wxRect name = dialog->wordmark();
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_TRUE(window.Contains(name));
    EXPECT_FALSE(name.Intersects(credits)) << "the credits box hides the name";

    const wxImage picture = dialog->picture().ConvertToImage();
    const auto& lines = dialog->drawn_lines();
    EXPECT_EQ(lines[0].text.utf8_string(), "The data shown are samples, not observations.");
    EXPECT_EQ(lines[1].text.utf8_string(), "Version 2.11.7");
    EXPECT_EQ(lines[2].text.utf8_string(), "Copyright Corvane. Sample data served locally.");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const about_line& line = lines[i];
        const std::string what = "\"" + line.text.utf8_string() + "\" at " + text_of(line.area);
        EXPECT_TRUE(window.Contains(line.area)) << what << " runs past the window's edge";
        // The margin of the lines from either edge, as wide as the credits box keeps.
        EXPECT_GE(line.area.GetLeft(), margin) << what << " comes near the window's left edge";
        EXPECT_LE(line.area.GetRight(), client.x - 1 - margin)
            << what << " comes near the window's right edge";
        EXPECT_LE(line.area.GetBottom(), client.y - 1 - about_bottom_margin)
            << what << " touches the window's bottom edge";
        EXPECT_FALSE(line.area.Intersects(name)) << what << " is written over the name " << text_of(name);
        EXPECT_FALSE(line.area.Intersects(credits)) << what << " runs under the credits box";
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            EXPECT_FALSE(line.area.Intersects(lines[j].area)) << what << " meets " << lines[j].text;
        // White letters: whatever the picture holds under them must leave them 3:1 apart.
        const double contrast = test_support::contrast_ratio(1.0, brightest_under(picture, line.area));
        EXPECT_GE(contrast, 3.0) << what << " stands out only " << contrast << ":1";
    }

    // What the screen shows of the window, kept for a look.
    const wxPoint origin = dialog->ClientToScreen(wxPoint(0, 0));
    Display* d = in_process_toolkit::get().display();
    screenshot shown;
    ASSERT_TRUE(pump_until([&] {
        XSync(d, False);
        shown = grab_screen(d);
        // The copyright line's letters have reached the screen.
        const wxRect copyright = lines[2].area;
        for (int y = copyright.GetTop(); y <= copyright.GetBottom(); ++y)
            for (int x = copyright.GetLeft(); x <= copyright.GetRight(); ++x)
                if ((shown.at(origin.x + x, origin.y + y) & 0xFF) > 200) return true;
        return false;
    }));
    screenshot crop;
    crop.width = client.x;
    crop.height = client.y;
    for (int y = 0; y < client.y; ++y)
        for (int x = 0; x < client.x; ++x)
            crop.pixels.push_back(shown.at(origin.x + x, origin.y + y));
    EXPECT_TRUE(crop.save_png(std::string(MIROVANTA_BINARY_DIR) + "/about_sample_texts.png"));

    // The credits box as shown while its roll holds at the top: down the middle of its top edge, and along
    // the middle of each side, a one-pixel dark frame line stands out from the light on both its sides (the
    // dark picture around the box must not swallow it), and the first line's letters keep clear of it.
    ASSERT_EQ(dialog->credits()->roll().offset(), -1) << "the credits were not at the top when shown";
    const auto light = [&](int x, int y) { return (crop.at(x, y) & 0xFF) > 200; };
    const auto dark = [&](int x, int y) { return (crop.at(x, y) & 0xFF) < 60; };
    // The frame line on the way in from outside the box: the first dark pixel after a light one.
    const auto frame_line = [&](wxPoint at, wxPoint step, int span) {
        for (int i = 1; i < span; ++i) {
            const wxPoint p = at + wxPoint(step.x * i, step.y * i), before = p - step, after = p + step;
            if (dark(p.x, p.y) && light(before.x, before.y) && light(after.x, after.y)) return i;
        }
        return -1;
    };
    const wxPoint middle(credits.x + credits.width / 2, credits.y + credits.height / 2);
    const struct {
        const char* side;
        wxPoint outside, step;
    } sides[] = {{"top", {middle.x, credits.GetTop() - 1}, {0, 1}},
                 {"bottom", {middle.x, credits.GetBottom() + 1}, {0, -1}},
                 {"left", {credits.GetLeft() - 1, middle.y}, {1, 0}},
                 {"right", {credits.GetRight() + 1, middle.y}, {-1, 0}}};
    int top_frame = -1;
    for (const auto& s : sides) {
        const int at = frame_line(s.outside, s.step, 5);
        EXPECT_GT(at, 0) << "no frame line stands out at the credits box's " << s.side << " edge";
        if (s.step.y == 1 && at > 0) top_frame = s.outside.y + at;
    }
    ASSERT_GT(top_frame, 0);
    int first_ink = -1;
    for (int y = top_frame + 1; y < credits.GetBottom() && first_ink < 0; ++y)
        for (int x = credits.GetLeft() + 3; x < credits.GetRight() - 2; ++x)
            if (!light(x, y)) {
                first_ink = y;
                break;
            }
    EXPECT_GT(first_ink, top_frame + 1)
        << "the first credits line touches the frame at the box's top (frame at " << top_frame
        << ", letters from " << first_ink << ")";
    dialog->Destroy();
    pump_until([] { return wxTopLevelWindows.IsEmpty(); });
}

}  // namespace
