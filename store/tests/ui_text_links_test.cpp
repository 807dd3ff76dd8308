// UI texts, languages and the links table on a real database.
#include <atomic>
#include <thread>

#include <stdlib.h>

#include "platform/os/registry.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/tests/store_fixture.h"
#include "store/ui_text.h"

namespace {

// Tests the UI text lookup, the language choice kept in the app settings, conversion to
// Windows-1252 and to length-prefixed strings, and the links cache, all against a real database.
// ui_text_test seeds lang_text with a repeated key, two languages and hint rows, then loads a
// language with no rows so no texts are loaded at the start. links_test resets the links cache
// before and after each test. The link tests show that the server base is chosen once per run
// while the image prefix follows every reload, that a registry value can replace the default
// server, and that readers on another thread see whole tables during reloads.
class ui_text_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        exec(
            "insert into lang_text values('eng', 'button:ok', 'OK'), ('eng', 'misc:city', 'Z\xC3\xBCrich'),"
            "('eng', 'button:ok', 'second'), ('deu', 'button:ok', 'Gut'), ('eng', 'hints:hint1', 'Drag'),"
            "('eng', 'HINTS:HINT2', 'Zoom')");
        load_language_texts("none");  // start every test from an empty table
    }
};

TEST_F(ui_text_test, looks_up_the_current_language_and_switches) {
    init_language();
    EXPECT_EQ(current_language(), "eng");
    EXPECT_EQ(get_app_string("lang"), "");  // the setting itself stays empty
    EXPECT_EQ(ui_text("button:ok"), "OK");  // the first row of a repeated key stays
    // Texts come back converted from the database's UTF-8 to Windows-1252.
    EXPECT_EQ(ui_text("misc:city"), "Z\xFCrich");
    set_language("deu");
    EXPECT_EQ(current_language(), "deu");
    EXPECT_EQ(ui_text("button:ok"), "Gut");
    // A key the current language lacks gives "" rather than the text of another language.
    EXPECT_EQ(ui_text("misc:city"), "");
    EXPECT_EQ(get_app_string("lang"), "deu");
    exec("delete from lang_text where lang='deu'");
    set_language("deu");  // already current: no reload
    EXPECT_EQ(ui_text("button:ok"), "Gut");
    init_language();  // the stored choice wins at the next start
    // The stored choice is now 'deu', whose rows were deleted, so the reload finds nothing.
    EXPECT_EQ(ui_text("button:ok"), "");
}

// A lookup that misses leaves the loaded state as it was; nothing is cached for the missing key.
TEST_F(ui_text_test, a_miss_adds_nothing) {
    EXPECT_FALSE(ui_texts_loaded());
    EXPECT_EQ(ui_text("no:such"), "");
    EXPECT_EQ(ui_text("no:such"), "");
    EXPECT_FALSE(ui_texts_loaded());
}

// Both hint rows for 'eng' are acceptable answers; 'deu' has no hint rows, so the result is "".
TEST_F(ui_text_test, random_hint_picks_one_of_the_hints_of_the_language) {
    for (int i = 0; i < 10; ++i) {
        const std::string hint = random_hint("eng");
        EXPECT_TRUE(hint == "Drag" || hint == "Zoom") << hint;
    }
    EXPECT_EQ(random_hint("deu"), "");
}

TEST(text_conversion_test, cuts_at_the_first_invalid_or_unshowable_character) {
    const std::pair<std::string, std::string> cases[] = {
        {"Z\xC3\xBCrich", "Z\xFCrich"},
        {"ab\xE4\xB8\xAD"
         "cd",
         "ab"},            // U+4E2D has no Windows-1252 byte
        {"ok\xC3", "ok"},  // cut off sequence
        {"\xE2\x82\xAC"
         "5",
         "\x80"
         "5"},  // euro sign
        {"", ""},
        {"St. John's\n\t~\x7F", "St. John's\n\t~\x7F"},  // plain ASCII as it is
    };
    // Each output stops at the first byte sequence that is invalid or has no Windows-1252 form,
    // keeping what came before it.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(utf8_to_cp1252(in), out) << in;
}

// The first byte holds the length modulo 256, followed by the characters; a null or empty input
// gives a length of 0.
TEST(text_conversion_test, pstring_keeps_the_length_modulo_256) {
    unsigned char buffer[256];
    EXPECT_EQ(to_pstring(nullptr, buffer)[0], 0);
    EXPECT_EQ(to_pstring("", buffer)[0], 0);
    EXPECT_EQ(to_pstring("abc", buffer)[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 1, 3), "abc");
    const std::string long_text(300, 'q');
    // 300 characters give 300 - 256 = 44 in the length byte.
    EXPECT_EQ(to_pstring(long_text.c_str(), buffer)[0], 44);
}

class links_test : public store_test::store_db_test {
  protected:
    // Resetting in both SetUp and TearDown keeps one test's chosen server and prefix out of the
    // next test.
    void SetUp() override {
        store_db_test::SetUp();
        reset_links();
    }
    void TearDown() override {
        reset_links();
        store_db_test::TearDown();
    }
};

// Before any load, the built-in server base and image prefix apply. With two dbprefix candidates
// one is picked; a later reload with new candidate values keeps that pick, while the image prefix
// takes the new value. image_url of an unknown name gives the prefix alone.
TEST_F(links_test, chooses_the_server_once_and_follows_the_image_prefix) {
    EXPECT_EQ(server_base(), "http://127.0.0.1:8642/");
    EXPECT_EQ(image_prefix(), "http://127.0.0.1:8642/media/images/");
    exec(
        "insert into links values('dbprefix_2.10a', 'http://a/'), ('dbprefix_2.10b', 'http://b/'),"
        "('imgprefix_2.10', 'http://img/'), ('webcam_icon', 'cam.gif')");
    load_links();
    const std::string chosen = server_base();
    EXPECT_TRUE(chosen == "http://a/" || chosen == "http://b/") << chosen;
    EXPECT_EQ(image_url("webcam_icon"), "http://img/cam.gif");
    EXPECT_EQ(image_url("missing"), "http://img/");
    exec(
        "update links set value='http://c/' where id like 'dbprefix%'; update links set value='http://img2/' "
        "where id='imgprefix_2.10'");
    load_links();
    EXPECT_EQ(server_base(), chosen);
    EXPECT_EQ(image_prefix(), "http://img2/");
}

// Points XDG_CONFIG_HOME at the fixture's folder before the registry key is written, and restores
// or unsets it afterwards. The registry value changes only the default server, not the image
// prefix.
TEST_F(links_test, the_registry_can_name_another_default_server) {
    const char* old_home = getenv("XDG_CONFIG_HOME");
    const std::string saved = old_home ? old_home : "";
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    registry_key key(registry_root::current_user);
    ASSERT_TRUE(key.open("Software\\Corvane\\Mirovanta", registry_access::write));
    ASSERT_TRUE(key.write_string("server_base", "https://mirror.example/"));
    key.close();
    reset_links();
    EXPECT_EQ(server_base(), "https://mirror.example/");
    EXPECT_EQ(image_prefix(), "http://127.0.0.1:8642/media/images/");
    if (old_home) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

// A load with no dbprefix candidate fixes the default server; a candidate added later does not
// change it for the rest of the run, while other links are still read.
TEST_F(links_test, without_candidates_the_default_server_stays_for_the_run) {
    exec("insert into links values('storms', 'storms_pkg')");
    load_links();
    exec("insert into links values('dbprefix_2.10', 'http://late/')");
    load_links();
    EXPECT_EQ(server_base(), "http://127.0.0.1:8642/");
    EXPECT_EQ(get_link("storms"), "storms_pkg");
}

// Lookups that miss do not count as loaded; only rows in the table do.
TEST_F(links_test, links_loaded_counts_real_rows_only) {
    load_links();
    EXPECT_FALSE(links_loaded());
    EXPECT_EQ(get_link("a"), "");
    EXPECT_EQ(get_link("b"), "");
    EXPECT_FALSE(links_loaded());
    exec("insert into links values('a', '1'), ('b', '2')");
    load_links();
    EXPECT_TRUE(links_loaded());
}

TEST_F(links_test, readers_on_other_threads_see_whole_tables_during_reloads) {
    exec("insert into links values('a', '1'), ('b', '1')");
    load_links();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // Each reload changes both values together; a reader must never see a missing one.
            if (get_link("a").empty() || get_link("b").empty()) ++torn;
        }
    });
    // Every update gives both links the same new value; the reader counts any moment at which one
    // of them reads as empty.
    for (int i = 0; i < 40; ++i) {
        exec("update links set value='" + std::to_string(i) + "'");
        load_links();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
