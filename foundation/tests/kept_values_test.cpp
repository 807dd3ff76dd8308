#include "foundation/tests/kept_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

int counter = 1;
std::string name = "first";
std::function<int()> hook = [] { return 1; };
std::atomic<int> flags{1};  // shared with other threads: kept by value, put back by a store

TEST(kept_values, every_kept_value_is_put_back_as_it_was_at_the_keep) {
    {
        kept_values kept(counter, name, hook, flags);
        EXPECT_EQ(kept.size(), 4u);
        counter = 2;
        name = "second";
        hook = [] { return 2; };
        flags = 2;
        kept.keep(counter);  // kept again after a change: the first copy still wins
        counter = 3;
    }
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(name, "first");
    EXPECT_EQ(hook(), 1);
    EXPECT_EQ(flags.load(), 1);
}

TEST(kept_values, a_value_is_put_back_when_the_test_ends_early) {
    auto changes_then_fails = [] {
        kept_values kept(counter);
        counter = 7;
        throw std::runtime_error("the test stopped");
    };
    EXPECT_THROW(changes_then_fails(), std::runtime_error);
    EXPECT_EQ(counter, 1);
}

}  // namespace
