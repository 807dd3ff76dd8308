// Where windows go, as plain rectangles: fitted into a screen's work area, centred on their owner, clear of
// the windows already shown; and the titles of the File menu's file dialogs.
#include "mv2_win/window_placement.h"

#include <gtest/gtest.h>

#include "mv2_win/file_dialog.h"
#include "mv2_win/menu_model.h"
#include "store/ui_text.h"

// How a failing check shows a rectangle: WIDTHxHEIGHT+X+Y.
static void PrintTo(const wxRect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

// A work area below a panel 30 pixels high, on the second of two screens side by side.
const wxRect area(1280, 30, 1280, 770);

TEST(window_placement, a_rectangle_is_moved_and_if_need_be_shrunk_into_the_work_area) {
    struct row {
        const char* what;
        wxRect wanted, fitted;
    };
    const row rows[] = {
        {"inside stays", {1400, 100, 300, 200}, {1400, 100, 300, 200}},
        {"touching the corners stays", {1280, 30, 1280, 770}, {1280, 30, 1280, 770}},
        {"past the right and bottom", {2400, 700, 300, 200}, {2260, 600, 300, 200}},
        {"above and left of the area", {1000, -50, 300, 200}, {1280, 30, 300, 200}},
        {"on another screen", {100, 100, 300, 200}, {1280, 100, 300, 200}},
        {"wider and taller", {1300, 40, 1400, 900}, {1280, 30, 1280, 770}},
        {"taller only, past the bottom", {1500, 600, 300, 1000}, {1500, 30, 300, 770}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(fitted_into(r.wanted, area), r.fitted);
    }
}

TEST(window_placement, a_dialog_is_centred_on_its_owner_within_the_work_area) {
    EXPECT_EQ(centred_on({1400, 100, 400, 300}, {200, 100}, area), wxRect(1500, 200, 200, 100));
    // An owner in the corner: the dialog keeps to the area rather than to the owner's middle.
    EXPECT_EQ(centred_on({2400, 650, 160, 150}, {372, 155}, area), wxRect(2188, 645, 372, 155));
    // A dialog larger than the owner hangs over it evenly.
    EXPECT_EQ(centred_on({1600, 300, 100, 100}, {300, 200}, area), wxRect(1500, 250, 300, 200));
}

TEST(window_placement, a_new_window_goes_where_it_covers_none_of_the_shown_ones_or_cascades) {
    const wxRect screen(0, 0, 1024, 740);
    const wxRect middle(312, 270, 400, 200);
    struct row {
        const char* what;
        wxRect alone;
        std::vector<wxRect> shown;
        wxRect placed;
    };
    const row rows[] = {
        {"alone on the screen stays", middle, {}, middle},
        {"clear of the shown ones stays", middle, {{0, 0, 300, 260}}, middle},
        // Below, the nearest of the four sides; 8 pixels apart.
        {"over a shown one goes beside it", middle, {middle}, {312, 478, 400, 200}},
        {"past the area's edge comes back into it", {900, 600, 400, 200}, {}, {624, 540, 400, 200}},
        // No room below: as little over it as the screen allows.
        {"no room goes where it covers the least", middle, {{0, 0, 1024, 600}}, {312, 540, 400, 200}},
        // Every place covers as much: where it would go alone, which leaves both titles shown.
        {"no room at all keeps the titles shown", middle, {{0, 0, 1024, 560}, {0, 560, 1024, 180}}, middle},
        {"no room but over the titles cascades from the last",
         middle,
         {{0, 0, 1024, 200}, {0, 200, 1024, 200}, {0, 400, 1024, 200}, {0, 600, 1024, 140}},
         {32, 540, 400, 200}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(clear_of(r.alone, r.shown, screen, 8), r.placed);
    }
}

// The location, webcam, favourite and daylight windows opened in turn over a main window that fills the
// screen, each of which alone would open centred on it: on a screen with room for all four none covers
// another; on a smaller one each covers no title and at most a tenth of another.
TEST(window_placement, the_four_tool_windows_opened_in_turn_cover_no_other_or_little_of_it) {
    const wxSize sizes[] = {{350, 510}, {370, 410}, {372, 220}, {340, 230}};
    for (const auto& [screen, room] :
         {std::pair{wxRect(0, 0, 1280, 800), true}, {wxRect(0, 0, 1024, 768), false}}) {
        SCOPED_TRACE(testing::PrintToString(screen));
        std::vector<wxRect> shown;
        for (const wxSize size : sizes) {
            const wxRect placed = clear_of(centred_on(screen, size, screen), shown, screen, 8);
            SCOPED_TRACE(testing::PrintToString(placed));
            EXPECT_EQ(placed.GetSize(), size);
            EXPECT_TRUE(screen.Contains(placed));
            for (const wxRect& other : shown) {
                SCOPED_TRACE(testing::PrintToString(other));
                if (room) {
                    EXPECT_FALSE(placed.Intersects(wxRect(other).Inflate(8)));
                    continue;
                }
                EXPECT_FALSE(placed.Intersects(wxRect(other.x, other.y, other.width, 32)))
                    << "covers the title";
                const wxRect common = placed.Intersect(other);
                EXPECT_LE(common.IsEmpty() ? 0 : common.width * common.height,
                          other.width * other.height / 10);
            }
            shown.push_back(placed);
        }
    }
}

// The same four over a main window that leaves a strip of the screen free, as the program's first start
// makes it: where one must cover another, it covers no title and no row of buttons along the bottom, and
// little of the rest.
TEST(window_placement, the_four_tool_windows_leave_each_others_titles_and_buttons_shown) {
    const wxRect screen(0, 0, 1280, 800), main(0, 0, 1024, 770);
    const wxSize sizes[] = {{351, 510}, {371, 416}, {374, 225}, {342, 233}};
    std::vector<wxRect> shown;
    for (const wxSize size : sizes) {
        const wxRect placed = clear_of(centred_on(main, size, screen), shown, screen, 8);
        SCOPED_TRACE(testing::PrintToString(placed));
        EXPECT_TRUE(screen.Contains(placed));
        for (const wxRect& other : shown) {
            SCOPED_TRACE(testing::PrintToString(other));
            EXPECT_FALSE(placed.Intersects(wxRect(other.x, other.y, other.width, 32))) << "covers the title";
            // The buttons stand inside a margin of ten pixels.
            EXPECT_FALSE(
                placed.Intersects(wxRect(other.x + 10, other.GetBottom() - 44, other.width - 20, 45)))
                << "covers the buttons";
            const wxRect common = placed.Intersect(other);
            EXPECT_LE(common.IsEmpty() ? 0 : common.width * common.height, other.width * other.height / 10);
        }
        shown.push_back(placed);
    }
}

TEST(window_placement, the_file_dialogs_carry_the_text_of_the_menu_item_that_asked) {
    // The menu shows an item's loaded UI text, or its resource text while none are loaded; another test of
    // this process may have loaded the sample texts.
    struct row {
        int command;
        const char *resource_title, *sample_text_title;
    };
    const row rows[] = {{menu_id::file_export, "Export Settings", "Export Settings"},
                        {menu_id::file_import, "Import Settings", "Import Settings"},
                        {menu_id::file_capture, "Screen Capture", "Save Image"}};
    for (const row& r : rows)
        EXPECT_EQ(file_dialog_title(r.command), ui_texts_loaded() ? r.sample_text_title : r.resource_title);
}

}  // namespace
