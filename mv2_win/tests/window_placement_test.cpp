// Where windows go, as plain rectangles: fitted into a screen's work area, centred on their owner; and the
// titles of the File menu's file dialogs.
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
