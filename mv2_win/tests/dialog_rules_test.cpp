/*
 * Checks the rules behind warning dialogs: how the keep-warning flags change for each way a dialog
 * closes, and which button captions and don't-warn box a dialog gets from its texts and flag.
 */
#include "mv2_win/dialog_rules.h"

#include <gtest/gtest.h>

namespace {

struct flag_row {
    bool flag, ok, ticked, notice_after, question_after;
};

TEST(dialog_rules, keep_warning_flag_after_each_way_of_closing) {
    // By these rows, a notice's flag clears only on OK with the box ticked, and once clear it
    // stays clear; a question's flag after OK becomes "box unticked" whatever it was before, and
    // Cancel leaves it unchanged.
    const flag_row rows[] = {
        // flag, OK, ticked -> notice, question
        {true, true, true, false, false},    {true, true, false, true, true},
        {true, false, true, true, true},     {true, false, false, true, true},
        {false, true, false, false, true},   {false, true, true, false, false},
        {false, false, false, false, false}, {false, false, true, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flag << r.ok << r.ticked);
        EXPECT_EQ(notice_flag_after(r.flag, r.ok, r.ticked), r.notice_after);
        EXPECT_EQ(question_flag_after(r.flag, r.ok, r.ticked), r.question_after);
    }
}

TEST(dialog_rules, captions_and_the_dont_warn_box) {
    struct row {
        std::string ok, cancel;
        bool has_flag;
        std::optional<std::string> want_ok, want_cancel;
        bool offer;
    };
    // An empty OK text leaves both captions unset and offers no box; otherwise the box is offered
    // only when the dialog has a flag.
    const row question_rows[] = {
        {"Download", "Cancel", true, "Download", "Cancel", true},
        {"Download", "Cancel", false, "Download", "Cancel", false},
        {"", "Cancel", true, std::nullopt, std::nullopt, false},
        {"", "", false, std::nullopt, std::nullopt, false},
    };
    for (const auto& r : question_rows) {
        const auto c = question_captions(r.ok, r.cancel, r.has_flag);
        EXPECT_EQ(c.ok, r.want_ok);
        EXPECT_EQ(c.cancel, r.want_cancel);
        EXPECT_EQ(c.offer_dont_warn, r.offer);
    }
    EXPECT_TRUE(notice_captions("OK", true).offer_dont_warn);
    EXPECT_FALSE(notice_captions("OK", false).offer_dont_warn);
    EXPECT_FALSE(notice_captions("", true).offer_dont_warn);
    EXPECT_FALSE(notice_captions("", true).ok.has_value());
    // A prompt keeps its cancel text as given, but with an empty OK text it has no cancel caption
    // either.
    EXPECT_EQ(prompt_captions("OK", "Abbrechen").cancel, "Abbrechen");
    EXPECT_FALSE(prompt_captions("", "Abbrechen").cancel.has_value());
}

}  // namespace
