/*
 * Tests that function_callback, bound_callback and member_callback call their target through
 * invoke until clear is called, and that a null function or null object makes invoke do nothing.
 * It then checks that sprite_listener's base handlers do nothing while overrides reached through a
 * base reference take effect.
 */
#include "foundation/callback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int plain_calls = 0;
void plain_function() {
    ++plain_calls;
}

struct receiver {
    std::string got;
    int ticks = 0;
    void tick() { ++ticks; }
    // Receives both texts of a bound_callback and joins them with a bar, so the test can see that
    // each arrived in order.
    static void adapt(receiver* r, const std::string& url, const std::string& id) { r->got = url + "|" + id; }
};

TEST(callback, function_callback_calls_until_cleared) {
    // plain_calls is global, so it is reset here to count only this test's calls.
    plain_calls = 0;
    std::unique_ptr<callback> cb = std::make_unique<function_callback>(&plain_function);
    cb->invoke();
    cb->invoke();
    EXPECT_EQ(plain_calls, 2);
    cb->clear();
    cb->invoke();
    EXPECT_EQ(plain_calls, 2);
    function_callback none(nullptr);
    none.invoke();  // a null function is inert, not a crash
    EXPECT_EQ(plain_calls, 2);
}

TEST(callback, bound_callback_hands_both_texts_to_the_target) {
    receiver r;
    std::shared_ptr<callback> cb =
        std::make_shared<bound_callback<receiver>>(&r, &receiver::adapt, "http://h/a.jpg", "cam7");
    cb->invoke();
    EXPECT_EQ(r.got, "http://h/a.jpg|cam7");
    r.got.clear();
    cb->clear();
    cb->invoke();
    EXPECT_EQ(r.got, "");
}

TEST(callback, member_callback_calls_the_member_until_cleared) {
    receiver r;
    member_callback<receiver> cb(&r, &receiver::tick);
    cb.invoke();
    EXPECT_EQ(r.ticks, 1);
    cb.clear();
    cb.invoke();
    EXPECT_EQ(r.ticks, 1);
    member_callback<receiver> no_object(nullptr, &receiver::tick);
    no_object.invoke();
    EXPECT_EQ(r.ticks, 1);
}

}  // namespace

#include "foundation/sprite_listener.h"

namespace {

TEST(sprite_listener, base_does_nothing_and_derived_overrides_reach_the_caller) {
    struct clicks : sprite_listener {
        point last;
        int hovers = 0;
        void on_mouse_down(point where) override { last = where; }
        // Counts enters up and leaves down, so one enter leaves hovers at 1.
        void on_hover(bool entered) override { hovers += entered ? 1 : -1; }
        std::string tooltip() override { return "volcano"; }
    };
    clicks derived;
    sprite_listener& as_base = derived;
    as_base.on_mouse_down(point(4, 5));
    as_base.on_hover(true);
    // on_mouse_drag is not overridden, so this reaches the base handler; the checks below show it
    // left last and hovers untouched.
    as_base.on_mouse_drag(point(9, 9));
    EXPECT_EQ(derived.last, point(4, 5));
    EXPECT_EQ(derived.hovers, 1);
    EXPECT_EQ(as_base.tooltip(), "volcano");

    sprite_listener plain;
    plain.on_view_resized(point(800, 600), point(10, 0));
    EXPECT_EQ(plain.tooltip(), "");
    EXPECT_EQ(plain.target(), nullptr);
}

}  // namespace
