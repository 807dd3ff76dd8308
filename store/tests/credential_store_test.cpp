// The run-only password store used when no keyring answers.
#include <gtest/gtest.h>

#include "store/credential_store.h"

namespace {

TEST(credential_store_test, memory_store_keeps_replaces_and_clears) {
    // Forcing the memory-only store makes keyring_available report false, so the stores and loads
    // below stay within this run.
    use_memory_secrets_only(true);
    EXPECT_FALSE(keyring_available());
    store_secret("proxy_password", "one");
    store_secret("proxy_password", "two");
    EXPECT_EQ(load_secret("proxy_password"), "two");
    EXPECT_EQ(load_secret("auth_password_unknown"), "");
    // Storing an empty value reads back the same as a name that was never stored.
    store_secret("proxy_password", "");
    EXPECT_EQ(load_secret("proxy_password"), "");
}

}  // namespace
