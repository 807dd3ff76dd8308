// The About dialog's rolling credits on a manual clock: the top holds for 3 s, the text rises a pixel
// every 0.1 s until its end is in view, the end holds for 2 s and the roll starts again; short credits are
// drawn once and never move; stopping ends the roll.
#include "mv2_win/credits_roll.h"

#include <gtest/gtest.h>

#include <chrono>

#include "imaging/offscreen_image.h"
#include "platform/ui_loop/headless_loop.h"
#include "store/color4f.h"

namespace {

using namespace std::chrono_literals;

class credits_roll_test : public testing::Test {
  protected:
    void SetUp() override {
        previous_ = current_ui_loop();
        set_current_ui_loop(&loop_);
    }
    void TearDown() override { set_current_ui_loop(previous_); }

    static std::string lines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += (i ? "\n" : "") + std::string("Credit line ") + std::to_string(i);
        return text;
    }
    // Pixels in the box's inside that are not white: the drawn text.
    static int ink(const offscreen_image& image, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 2; x < image.size().x - 2; ++x)
                if (!white(image.pixel(x, y))) ++n;
        return n;
    }
    static bool white(const color4f& c) { return c.red > 0.99f && c.green > 0.99f && c.blue > 0.99f; }
    static bool black(const color4f& c) { return c.red < 0.01f && c.green < 0.01f && c.blue < 0.01f; }

    headless_loop loop_{true};
    ui_loop* previous_ = nullptr;
    offscreen_image image_;
    int shown_ = 0;
};

TEST_F(credits_roll_test, long_credits_hold_rise_hold_and_start_again) {
    credits_roll roll(image_, [this] { ++shown_; });
    roll.start({180, 170}, lines(30));
    // The text rolls in its area inside the frame, 3 pixels in from each edge (rim, frame and gap).
    const int travel = roll.text_height() - (170 - 6);
    ASSERT_GT(travel, 10) << "the text must be taller than the box";
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(roll.offset(), -1) << "drawn at the top, the next drawing one pixel higher";
    EXPECT_GT(ink(image_, 2, 20), 0) << "the first line is at the top";

    loop_.advance(2999ms);
    EXPECT_EQ(shown_, 1) << "the top holds for 3 seconds";
    loop_.advance(1ms);
    EXPECT_EQ(shown_, 2);
    EXPECT_EQ(roll.offset(), -2);
    loop_.advance(1000ms);
    EXPECT_EQ(shown_, 12) << "ten pixels a second";
    EXPECT_EQ(roll.offset(), -12);

    // Up to the end: the last drawing shows the end, then the roll waits 2 seconds at it.
    loop_.advance(std::chrono::milliseconds(100 * (travel - 12)));
    EXPECT_EQ(roll.offset(), 0) << "back to the top after the end came into view";
    const int at_end = shown_;
    EXPECT_GT(ink(image_, 150, 168), 0) << "the last lines fill the bottom";
    loop_.advance(1999ms);
    EXPECT_EQ(shown_, at_end) << "the end holds for 2 seconds";
    loop_.advance(1ms);
    EXPECT_EQ(shown_, at_end + 1);
    EXPECT_EQ(roll.offset(), -1) << "drawn from the top again";
    loop_.advance(2999ms);
    EXPECT_EQ(shown_, at_end + 1) << "and the top holds again";

    roll.stop();
    EXPECT_FALSE(roll.rolling());
    loop_.advance(10s);
    EXPECT_EQ(shown_, at_end + 1);
}

TEST_F(credits_roll_test, short_credits_are_drawn_once_and_never_move) {
    credits_roll roll(image_, [this] { ++shown_; });
    roll.start({180, 170}, lines(2));
    EXPECT_FALSE(roll.rolling());
    EXPECT_EQ(roll.offset(), 0);
    EXPECT_GT(ink(image_, 2, 30), 0);
    EXPECT_EQ(ink(image_, 60, 168), 0);
    // The box's frame is drawn in the text colour, inside a white rim that sets it off from a dark ground.
    EXPECT_TRUE(white(image_.pixel(0, 100)));
    EXPECT_TRUE(black(image_.pixel(1, 100)));
    loop_.advance(10s);
    EXPECT_EQ(shown_, 1);
}

TEST_F(credits_roll_test, empty_credits_leave_a_white_framed_box) {
    credits_roll roll(image_, {});
    roll.start({60, 40}, "");
    EXPECT_FALSE(roll.rolling());
    EXPECT_EQ(ink(image_, 2, 38), 0);
    EXPECT_TRUE(white(image_.pixel(30, 0)));
    EXPECT_TRUE(black(image_.pixel(30, 1)));
    EXPECT_TRUE(black(image_.pixel(30, 38)));
}

}  // namespace
