// The screen saver's decisions without a display: the grace time, the input filter's verdicts, the tick
// distance across the counter's wrap, the host options and window ids, and where the preview picture sits.
#include "mv2_win/screen_saver.h"

#include <gtest/gtest.h>

#include "mv2_win/command_line.h"
#include "mv2_win/preview_window.h"

namespace {

// Times in these tests are Julian day numbers, so one second is 1/86400 of a day and five seconds
// is 5 * second.
constexpr double second = 1.0 / 86400.0;

// The rows place the grace boundary between 4.99 and 5.01 seconds after the start; exactly five
// seconds is not pinned either way.
TEST(screen_saver, grace_time_is_more_than_five_seconds) {
    // The fraction .5 makes this Julian day a midnight, so adding seconds never crosses a day
    // boundary in these rows.
    const double start = 2461000.5;
    EXPECT_FALSE(full_screen_grace_passed(start, start));
    EXPECT_FALSE(full_screen_grace_passed(start + 4.9 * second, start));
    EXPECT_FALSE(full_screen_grace_passed(start + 4.99 * second, start));
    EXPECT_TRUE(full_screen_grace_passed(start + 5.01 * second, start));
    EXPECT_TRUE(full_screen_grace_passed(start + 3600 * second, start));
}

// The distance behaves like to - from in unsigned 32-bit arithmetic: from 0xFFFFFF00 to 0x64 is
// 0x100 up to the wrap plus 0x64, giving 0x164, and a counter one tick behind (5 to 4) reads as
// 0xFFFFFFFF, never as a negative number.
TEST(screen_saver, tick_distance_holds_across_the_wrap) {
    struct row {
        std::uint32_t from, to, elapsed;
    };
    for (const row& r : {row{0, 0, 0}, row{100, 300, 200}, row{0xFFFFFF00u, 0x00000064u, 0x164},
                         row{0xFFFFFFFFu, 0, 1}, row{5, 4, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(tick_elapsed(r.from, r.to), r.elapsed);
    }
}

TEST(screen_saver, input_filter_verdicts) {
    using in = full_screen_input;
    using fw = filter_window;
    // grace says whether the grace time has passed and moved whether the cursor moved; the last
    // four fields are the expected verdict, with an empty log meaning that no line is written.
    struct row {
        in input;
        fw window;
        bool grace;
        bool moved;
        bool swallow, hide_cursor, end;
        const char* log;
    };
    const row rows[] = {
        // Title, closing and window cycling are swallowed whenever the full screen is on.
        {in::title_change, fw::frame, false, false, true, false, false, ""},
        {in::close_request, fw::frame, true, true, true, false, false, ""},
        {in::close_request, fw::view, false, false, true, false, false, ""},
        // Help and context menus: the frame's alone.
        {in::help, fw::frame, true, false, true, false, false, ""},
        {in::help, fw::view, true, false, false, false, false, ""},
        // The cursor stays hidden; a view being shown hides it, a frame being shown does not.
        {in::set_cursor, fw::frame, false, false, false, true, false, ""},
        {in::set_cursor, fw::view, true, true, false, true, false, ""},
        {in::shown, fw::view, false, false, false, true, false, ""},
        {in::shown, fw::frame, false, false, false, false, false, ""},
        // Keys and buttons: nothing within the grace time; after it they end the full screen and pass on,
        // and only the view writes the log line.
        {in::key_down, fw::view, false, true, false, false, false, ""},
        {in::key_down, fw::view, true, false, false, false, true, "Exiting ScreenSaver"},
        {in::button_down, fw::view, true, false, false, false, true, "Exiting ScreenSaver"},
        {in::button_down, fw::frame, true, false, false, false, true, ""},
        {in::button_down, fw::frame, false, false, false, false, false, ""},
        // Motion needs both the grace time and a cursor that moved.
        {in::mouse_move, fw::view, true, false, false, false, false, ""},
        {in::mouse_move, fw::view, false, true, false, false, false, ""},
        {in::mouse_move, fw::view, true, true, false, false, true, "Exiting ScreenSaver (Mousemove)"},
        {in::mouse_move, fw::frame, true, true, false, false, true, ""},
        {in::other, fw::view, true, true, false, false, false, ""},
    };
    for (const row& r : rows) {
        // The trace packs a row into one number, input * 100 + window * 10 + grace * 2 + moved;
        // for example input 3 on window 1 with both flags true reads 313, and the two flags never
        // reach the tens digit.
        SCOPED_TRACE(static_cast<int>(r.input) * 100 + static_cast<int>(r.window) * 10 + r.grace * 2 +
                     r.moved);
        // The filter takes only these four values, so every row is decided without a window, a
        // cursor or a clock.
        const full_screen_verdict v = full_screen_filter(r.input, r.window, r.grace, r.moved);
        EXPECT_EQ(v.swallow, r.swallow);
        EXPECT_EQ(v.hide_cursor, r.hide_cursor);
        EXPECT_EQ(v.end_full_screen, r.end);
        EXPECT_EQ(v.log_text, r.log);
    }
}

// Hides and shows are counted: two hides and one show still leave the cursor hidden, and only the
// second show brings it back; the first check expects the count to be at zero when this test
// starts.
TEST(screen_saver, cursor_hiding_counts_like_a_display_count) {
    EXPECT_FALSE(full_screen_cursor_hidden());
    hide_full_screen_cursor();
    hide_full_screen_cursor();
    show_full_screen_cursor();
    EXPECT_TRUE(full_screen_cursor_hidden());
    show_full_screen_cursor();
    EXPECT_FALSE(full_screen_cursor_hidden());
}

// Decimal and 0x or 0X hex are read; the rows accept 0x1FFFFFFF but refuse 0x20000000, and they
// also refuse zero, a sign, a leading space, trailing letters, a bare prefix, an empty text and a
// number past any unsigned long.
TEST(screen_saver, window_ids_as_hosts_write_them) {
    struct row {
        const char* text;
        std::optional<unsigned long> id;
    };
    for (const row& r :
         {row{"1234", 1234ul}, row{"0x1a00005", 0x1a00005ul}, row{"0X1A00005", 0x1a00005ul},
          row{"0x1FFFFFFF", 0x1FFFFFFFul}, row{"0x20000000", std::nullopt}, row{"0", std::nullopt},
          row{"0x", std::nullopt}, row{"", std::nullopt}, row{"-5", std::nullopt}, row{"12ab", std::nullopt},
          row{"0x12g", std::nullopt}, row{"99999999999999999999", std::nullopt}, row{" 12", std::nullopt}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parse_window_id(r.text), r.id);
    }
}

// variable is the value the host leaves in XSCREENSAVER_WINDOW, with nullptr meaning unset; an
// explicit -window-id wins over it, and -root with an empty or unset variable draws on the root
// window with id 0.
TEST(screen_saver, host_options_choose_the_window_or_the_message) {
    struct row {
        std::vector<std::string> args;
        const char* variable;
        host_request request;
        unsigned long window;
        const char* error;
    };
    // Only the double-dash --screen-save sends the message; the single-dash form, /s and -p leave
    // the request at none.
    const row rows[] = {
        {{}, nullptr, host_request::none, 0, ""},
        {{"/s"}, "0x400001", host_request::none, 0, ""},
        {{"-p", "1234"}, nullptr, host_request::none, 0, ""},
        // -root draws where the host says, or on the root window when it says nothing.
        {{"-root"}, nullptr, host_request::root, 0, ""},
        {{"--root"}, "", host_request::root, 0, ""},
        {{"-root"}, "0x400001", host_request::root, 0x400001, ""},
        {{"-root"}, "4194305", host_request::root, 4194305, ""},
        {{"-root"}, "junk", host_request::invalid, 0, "XSCREENSAVER_WINDOW is not a window id: junk"},
        {{"-window-id", "0x600008"}, "0x400001", host_request::window, 0x600008, ""},
        {{"--window-id", "77"}, nullptr, host_request::window, 77, ""},
        {{"-window-id"}, nullptr, host_request::invalid, 0, "-window-id needs a window id"},
        {{"-window-id", "0"}, nullptr, host_request::invalid, 0, "not a window id: 0"},
        {{"--screen-save"}, nullptr, host_request::send_screen_save, 0, ""},
        {{"-screen-save"}, nullptr, host_request::none, 0, ""},
    };
    for (const row& r : rows) {
        // Rows with no arguments are traced as "(none)"; the others are traced by their first
        // argument.
        SCOPED_TRACE(r.args.empty() ? std::string("(none)") : r.args.front());
        const host_choice c = parse_host_arguments(r.args, r.variable);
        EXPECT_EQ(c.request, r.request);
        EXPECT_EQ(c.window, r.window);
        EXPECT_EQ(c.error, r.error);
    }
}

// The origin is the client's corner plus half of each size difference: (151 - 112) / 2 gives 19,
// while 40 - 105 = -65 halves to -32, toward zero, not to -33.
TEST(screen_saver, preview_picture_is_centred_by_integer_halves) {
    struct row {
        wxRect client;
        wxSize picture;
        wxPoint origin;
    };
    for (const row& r :
         {row{{0, 0, 152, 112}, {112, 105}, {20, 4}}, row{{0, 0, 151, 111}, {112, 105}, {19, 3}},
          row{{10, 20, 100, 100}, {100, 100}, {10, 20}}, row{{0, 0, 50, 40}, {112, 105}, {-31, -32}},
          row{{0, 0, 0, 0}, {1, 1}, {0, 0}}}) {
        SCOPED_TRACE(r.client.width);
        EXPECT_EQ(centred_origin(r.client, r.picture), r.origin);
    }
}

}  // namespace
