/*
 * Tests progress_listener together with the shared table of active requests. Attaching registers
 * an entry under a URL with a new id, progress updates its done and total, and the entry leaves
 * the table when the listener is destroyed. The free functions reach the same table by id, and a
 * process-wide switch can hide it. The fixture turns the switch on before and after each test so a
 * disabled table never leaks.
 */
#include "foundation/progress_listener.h"

#include <gtest/gtest.h>

namespace {

class progress_listener_test : public ::testing::Test {
  protected:
    void SetUp() override { set_active_requests_enabled(true); }
    void TearDown() override { set_active_requests_enabled(true); }
};

TEST_F(progress_listener_test, stopped_for_failed_and_cancelled_only) {
    struct {
        int state;
        bool stopped;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    // Only states 3 and 4 count as stopped, and a state that is set reads back unchanged.
    for (const auto& c : cases) {
        progress_listener l;
        EXPECT_EQ(l.state(), progress_listener::state_new);
        l.set_status(c.state);
        EXPECT_EQ(l.state(), c.state);
        EXPECT_EQ(l.stopped(), c.stopped) << c.state;
    }
}

TEST_F(progress_listener_test, entry_lives_from_attach_to_destruction) {
    int id = 0;
    {
        progress_listener l;
        EXPECT_EQ(l.active_request_id(), 0);
        l.progress(5, 10);  // not attached: nothing to update
        l.attach("http://h/a.jpg");
        id = l.active_request_id();
        EXPECT_GT(id, 0);
        l.progress(512, 1024);
        auto found = find_active_request("http://h/a.jpg");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->done, 512);
        EXPECT_EQ(found->total, 1024);
        l.set_status(progress_listener::state_done);
        EXPECT_TRUE(find_active_request("http://h/a.jpg"));  // finished, still visible until the job returns
    }
    // Destruction, not a finished state, removes the entry.
    EXPECT_FALSE(find_active_request("http://h/a.jpg"));
}

TEST_F(progress_listener_test, second_attach_replaces_the_first_entry) {
    progress_listener l;
    l.attach("http://h/first");
    int first = l.active_request_id();
    l.attach("http://h/second");
    EXPECT_GT(l.active_request_id(), first);  // ids increase
    EXPECT_FALSE(find_active_request("http://h/first"));
    int mine = 0;
    for (const auto& r : active_requests_snapshot())
        mine += r.url == "http://h/first" || r.url == "http://h/second";
    EXPECT_EQ(mine, 1);
}

TEST_F(progress_listener_test, register_update_and_release_by_id) {
    int a = register_active_request("http://h/x");
    int b = register_active_request("http://h/x");
    EXPECT_EQ(b, a + 1);
    update_active_request(b, 7, 9);
    update_active_request(999999, 1, 1);  // unknown ids are ignored
    release_active_request(a);
    auto found = find_active_request("http://h/x");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->done, 7);
    release_active_request(b);
    // The entry stays while any id for the URL remains, and releasing an id twice is harmless.
    release_active_request(b);
    EXPECT_FALSE(find_active_request("http://h/x"));
}

TEST_F(progress_listener_test, disabled_register_takes_and_changes_nothing) {
    progress_listener before;
    before.attach("http://h/before");
    before.progress(1, 2);
    set_active_requests_enabled(false);
    progress_listener l;
    l.attach("http://h/after");
    EXPECT_EQ(l.active_request_id(), 0);
    // While disabled, attach yields id 0, register returns 0, and existing entries are hidden and
    // ignore updates; re-enabling shows them again with their old values.
    before.progress(2, 2);
    EXPECT_EQ(register_active_request("http://h/z"), 0);
    EXPECT_TRUE(active_requests_snapshot().empty());
    EXPECT_FALSE(find_active_request("http://h/before"));
    set_active_requests_enabled(true);
    auto kept = find_active_request("http://h/before");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->done, 1);  // the update while disabled changed nothing
}

}  // namespace
