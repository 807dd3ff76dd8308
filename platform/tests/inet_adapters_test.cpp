/*
 * Checks that each reported Ethernet address is twelve upper-case hex digits and not all zeros,
 * and that two generated GUIDs differ. An empty address list passes.
 */
#include "platform/os/adapters.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

TEST(adapters, ethernet_addresses_are_twelve_upper_case_hex_digits) {
    for (const auto& a : os::ethernet_addresses()) {
        ASSERT_EQ(a.size(), 12u) << a;
        for (char c : a)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << a;
        EXPECT_NE(a, "000000000000");
    }
}

TEST(adapters, guids_differ) {
    auto a = os::make_guid();
    auto b = os::make_guid();
    EXPECT_NE(a, b);
}

}  // namespace
