/*
 * Checks parse_command_line against a table of command lines. Each row gives the text, whether the
 * program proceeds and, when it does, the expected mode, the window handle and whether that handle
 * followed a colon.
 */
#include "mv2_win/command_line.h"

#include <gtest/gtest.h>

namespace {

struct case_row {
    const char* text;
    bool proceed;
    int mode;
    std::int64_t handle;
    bool colon;
};

TEST(command_line, every_form_of_the_grammar) {
    // The rows cover lowercase-only switches ("/S" stays the application), "/" and "-" alike, a
    // bare word that refuses ("st"), a handle after a space, tab or colon, digits split by
    // whitespace joined ("12 34" gives 1234), trailing junk dropped ("77x" gives 77), digits glued
    // to the switch ignored ("/a1234" gives 0), and an oversized handle clamped to INT64_MAX.
    const case_row rows[] = {
        {"", true, mode_application, 0, false},
        {"x", true, mode_application, 0, false},
        {"/", true, mode_application, 0, false},
        {"/S", true, mode_application, 0, false},
        {"-S", true, mode_application, 0, false},
        {"/x", true, mode_application, 0, false},
        {"st", false, mode_application, 0, false},
        {"s /c", false, mode_application, 0, false},
        {"/s", true, mode_screen_saver, 0, false},
        {"-s", true, mode_screen_saver, 0, false},
        {"/c", true, mode_screen_saver_settings, 0, false},
        {"/c:1234", true, mode_screen_saver_settings, 1234, true},
        {"/c: 77x", true, mode_screen_saver_settings, 77, true},
        {"/c:", true, mode_screen_saver_settings, 0, true},
        {"/p 1234", true, mode_preview, 1234, false},
        {"/p:1234", true, mode_preview, 1234, true},
        {"/p\t12 34", true, mode_preview, 1234, false},
        {"/p", true, mode_preview, 0, false},
        {"/a 1234", true, mode_change_password, 1234, false},
        {"/a:1234", true, mode_change_password, 1234, true},
        {"/a", true, mode_change_password, 0, false},
        {"/a1234", true, mode_change_password, 0, false},
        {"/a:-5", true, mode_change_password, -5, true},
        {"/:5", true, mode_application, 0,
         false},  // a colon right after the switch character is not a handle
        {"/c:99999999999999999999999", true, mode_screen_saver_settings, INT64_MAX, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const auto c = parse_command_line(r.text);
        EXPECT_EQ(c.proceed, r.proceed);
        // A refused line's mode and handle are not checked.
        if (!r.proceed) continue;
        EXPECT_EQ(c.mode, r.mode);
        EXPECT_EQ(c.handle, r.handle);
        EXPECT_EQ(c.colon_handle, r.colon);
    }
}

}  // namespace
