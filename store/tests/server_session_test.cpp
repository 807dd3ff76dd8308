/*
 * Tests the server session layer against the fake server of net_test::server_test. It covers
 * choosing the installation id, encoding query values, logging in and taking over the reply, and
 * saving session settings. The fixture seeds two packages with Unix times and an English UI text,
 * and sets the installation id and e-mail that the login request must carry. Session state lives
 * in globals such as session_id and user_id, which the tests set and read directly. A refused
 * login must leave session_id at 0 and the package list empty.
 */
#include "store/server_session.h"

#include <gtest/gtest.h>

#include "foundation/julian.h"
#include "store/local_store.h"
#include "store/tests/net_fixture.h"
#include "store/ui_text.h"

namespace {

// Each row gives a stored id and the adapter addresses present. An empty expected value means a
// new id must be made. Since std::set is ordered, "001122334455" is the first candidate, and
// "0A0000000001" alone counts as having no known prefix.
TEST(installation_id, stored_adapter_and_guid_rules) {
    const std::set<std::string> adapters{"001122334455", "0A0000000001", "AA0000000002"};
    struct row {
        const char* name;
        std::string stored;
        std::set<std::string> candidates;
        std::string expected;  // empty: a fresh "U" id
    };
    const std::vector<row> rows = {
        {"a GUID id stays", "U12345678901", adapters, "U12345678901"},
        {"a stored adapter that is still here stays", "AA0000000002", adapters, "AA0000000002"},
        {"otherwise the first with a known prefix", "", adapters, "001122334455"},
        {"a stored adapter that is gone gives way", "BB0000000000", adapters, "001122334455"},
        {"no known prefix keeps the stored id", "BB0000000000", {"0A0000000001"}, "BB0000000000"},
        {"no known prefix and nothing stored makes a GUID id", "", {"0A0000000001"}, ""},
    };
    for (const auto& r : rows) {
        std::string id = installation_id(r.stored, r.candidates);
        if (!r.expected.empty()) {
            EXPECT_EQ(id, r.expected) << r.name;
            continue;
        }
        // A fresh id is 12 characters: 'U' followed by upper-case hex. Passing it back as the
        // stored id must return it unchanged.
        ASSERT_EQ(id.size(), 12u) << r.name;
        EXPECT_EQ(id[0], 'U') << r.name;
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFU"), std::string::npos) << id;
        EXPECT_EQ(installation_id(id, r.candidates), id) << "a later start reuses it";
    }
}

TEST(query_values, bytes_that_would_break_a_query_are_encoded) {
    EXPECT_EQ(query_value("mv1_000_00.jpg"), "mv1_000_00.jpg");
    // &, #, the space and the control byte become %XX with upper-case hex, while = passes through
    // as is.
    EXPECT_EQ(query_value("a&b=c#d e\x01"), "a%26b=c%23d%20e%01");
    // Each byte becomes two upper-case hex digits, so 0x01 and 0xAB give "01AB".
    EXPECT_EQ(to_hex(reinterpret_cast<const unsigned char*>("\x01\xAB"), 2), "01AB");
}

class server_session_test : public net_test::server_test {
  protected:
    void SetUp() override {
        server_test::SetUp();
        resources_.put("package", "links.xml.bz2", "x", 1700000000);
        resources_.put("package", "lang_deu.xml.bz2", "x", 1700000500);
        exec("insert into lang_text (lang, id, value) values ('eng', 'status:connected', 'Connected')");
        current_installation_id = "001122334455";
        user_email = "a+b@c.example";
    }
};

TEST_F(server_session_test, log_in_takes_over_the_reply) {
    resources_.set_latest_version("2.12.3");
    ASSERT_TRUE(server_login());
    EXPECT_EQ(session_id.load(), 5150u);
    EXPECT_EQ(user_id.load(), 77u);
    EXPECT_EQ(get_app_setting("uid"), 77);
    auto packages = server_packages();
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].id, "links.xml.bz2");
    // Unix seconds over 86400 plus 2440587.5, the Julian day of the Unix epoch. For example,
    // 1700000000 gives about 2460263.43.
    EXPECT_DOUBLE_EQ(packages[0].updated, 1700000000 / 86400.0 + 2440587.5);
    EXPECT_EQ(packages[1].id, "lang_deu.xml.bz2");
    EXPECT_EQ(latest_version().to_string(), "2.12.3");

    // Only the login reached the server. The calls after it build URLs from the stored sid and
    // uid, and ensure_server_login sees the open session, so nlogin.php is counted once.
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.at("eid"), "001122334455");
    EXPECT_EQ(requests[0].params.at("email"), "a+b@c.example");  // sent encoded, so it arrives whole
    EXPECT_EQ(requests[0].params.at("vers"), own_version.to_string());

    std::string url, id;
    EXPECT_TRUE(resolve_resource("mv_500m", "mv1_000_00.jpg", url, id));
    // The query carries resid, sid, type and uid in that order, with sid 5150 and uid 77 taken
    // from the login reply.
    EXPECT_EQ(url, server_.base_url() + "data_chain.php?resid=mv1_000_00.jpg&sid=5150&type=mv_500m&uid=77");
    EXPECT_EQ(id, "mv1_000_00.jpg");
    EXPECT_EQ(submit_request().body(), server_.base_url() + "submit.php?sid=5150&uid=77");
    EXPECT_TRUE(ensure_server_login());
    EXPECT_EQ(server_.count("nlogin.php"), 1);
}

TEST_F(server_session_test, refusals_leave_no_session) {
    struct row {
        const char* name;
        std::string sid;
        std::string uid;
        sample::fault fault;
    };
    const row rows[] = {
        {"sid 0", "0", "77", sample::fault::none},
        {"sid not a number", "12ab", "77", sample::fault::none},
        {"uid not a number", "5150", "seven", sample::fault::none},
        {"server error", "5150", "77", sample::fault::not_found},
        {"cut short", "5150", "77", sample::fault::truncated_body},
        {"not xml", "5150", "77", sample::fault::bad_bz2},
    };
    for (const auto& r : rows) {
        // session_id is made non-zero each round, so the check below shows the failed login reset
        // it rather than never setting it.
        session_id = 9;
        resources_.set_session(r.sid, r.uid);
        server_.clear_faults();
        if (r.fault != sample::fault::none) server_.set_fault(r.fault, "nlogin.php");
        bool ok = true;
        // ok starts true, so a login that throws before assigning still fails the next check.
        EXPECT_NO_THROW(ok = server_login()) << r.name;
        EXPECT_FALSE(ok) << r.name;
        EXPECT_EQ(session_id.load(), 0u) << r.name;
        EXPECT_TRUE(server_packages().empty()) << r.name;
    }
    std::string url, id;
    // With no session, resolving fails but still fills url, carrying sid=0.
    EXPECT_FALSE(resolve_resource("package", "links.xml.bz2", url, id));
    EXPECT_NE(url.find("sid=0"), std::string::npos);
}

TEST_F(server_session_test, missing_language_falls_back_to_english_and_versionx_is_optional) {
    set_language("fra");
    resources_.set_latest_version("2.11.5");
    ASSERT_TRUE(server_login());
    // An empty latest version in the second reply keeps the one from the first login.
    resources_.set_latest_version("");
    ASSERT_TRUE(server_login());
    EXPECT_EQ(latest_version().to_string(), "2.11.5");
    // Only a German language package is seeded, so the requested fra reverts to eng, which is also
    // stored as the lang app string.
    EXPECT_EQ(current_language(), "eng");
    EXPECT_EQ(get_app_string("lang"), "eng");
    EXPECT_EQ(ui_text("status:connected"), "Connected");
}

TEST_F(server_session_test, session_settings_round_trip) {
    // Clearing ead and uid makes init_session choose a new installation id, store it under ead and
    // start with user id 0.
    set_app_string("ead", "");
    set_app_setting("uid", 0);
    init_session();
    EXPECT_FALSE(current_installation_id.empty());
    EXPECT_EQ(get_app_string("ead"), current_installation_id);
    EXPECT_EQ(user_id.load(), 0u);

    user_id = 31;
    user_email = "me@example.org";
    auth_username = "ann";
    auth_password = "secret";
    save_session_settings();
    EXPECT_EQ(get_app_string("email"), "me@example.org");
    EXPECT_EQ(get_app_setting("uid"), 31);
    // The user name is stored as hex of its bytes, so "ann" becomes "616E6E".
    EXPECT_EQ(get_app_string("auth_username"), "616E6E");
    EXPECT_EQ(get_app_string("auth_password"), "");  // never in the database

    std::string id = current_installation_id;
    user_email.clear();
    // A second init reads the stored id, uid and e-mail back instead of making new ones.
    init_session();
    EXPECT_EQ(current_installation_id, id);
    EXPECT_EQ(user_id.load(), 31u);
    EXPECT_EQ(user_email, "me@example.org");
    // The shared credential globals are cleared so that later tests do not inherit them.
    auth_username.clear();
    auth_password.clear();
}

}  // namespace
