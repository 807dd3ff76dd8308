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
    static void adapt(receiver* r, const std::string& url, const std::string& id) { r->got = url + "|" + id; }
};

TEST(callback, function_callback_calls_until_cleared) {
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
