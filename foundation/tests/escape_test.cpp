/*
 * Checks the three text encoders by table, comparing each whole result and printing the input on
 * failure so the failing row is named.
 */
#include "foundation/escape.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct text_case {
    std::string in;
    std::string out;
};

TEST(escape, xml_escape_replaces_the_five_markup_characters) {
    // The last row shows escaping is not idempotent, because an existing entity has its ampersand
    // escaped again; bytes above 0x7F pass through untouched.
    const std::vector<text_case> cases = {
        {"\"a<b & c\"", "&quot;a&lt;b &amp; c&quot;"},
        {"it's > 1", "it&apos;s &gt; 1"},
        {"plain \xC3\xA9 text", "plain \xC3\xA9 text"},
        {"", ""},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

TEST(escape, url_encode_leaves_only_letters_digits_and_high_bytes) {
    // A lone newline is written as a CR LF pair, so \r\n becomes %0D%0D%0A. The length-3 string
    // keeps its embedded zero byte, which a plain literal would cut off.
    const std::vector<text_case> cases = {
        {"a b-c", "a%20b%2Dc"},
        {"\n", "%0D%0A"},
        {"\r\n", "%0D%0D%0A"},
        {"\xE9", "\xE9"},
        {"AZaz09", "AZaz09"},
        {"._~", "%2E%5F%7E"},
        {"a=1&b=2?", "a%3D1%26b%3D2%3F"},
        {"100%", "100%25"},
        {"\t\x0B\x7F", "%09%0B%7F"},
        {std::string("\x01\x00z", 3), std::string("\x01\x00z", 3)},
        {"user@host:/p;q#f", "user%40host%3A%2Fp%3Bq%23f"},
        {"!\"'()*+<>[]\\^`{}|,$", "%21%22%27%28%29%2A%2B%3C%3E%5B%5D%5C%5E%60%7B%7D%7C%2C%24"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_encode(c.in), c.out) << c.in;
}

TEST(escape, url_encode_covers_every_printable_ascii_punctuation) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::string encoded = url_encode(std::string(1, static_cast<char>(c)));
        // Every byte from space to tilde stays one character if it is alphanumeric and becomes a
        // three-character percent escape otherwise, so even . _ ~ are escaped.
        const bool alnum = std::isalnum(c) != 0;
        EXPECT_EQ(encoded.size(), alnum ? 1u : 3u) << c;
    }
}

TEST(escape, form_post_sorts_fields_and_keeps_first_value) {
    struct form_case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string body;
    };
    // Fields come out sorted by name in byte order, so uppercase Z precedes lowercase id. A
    // repeated name keeps its first value, values are not encoded, and no fields gives the bare
    // target with no question mark.
    const std::vector<form_case> cases = {
        {{{"b", "2"}, {"a", "1"}}, "u?a=1&b=2"},
        {{}, "u"},
        {{{"a", "1"}, {"a", "2"}}, "u?a=1"},
        {{{"session", "x y"}, {"Z", "9"}, {"id", ""}}, "u?Z=9&id=&session=x y"},
    };
    for (const auto& c : cases) {
        form_post form("u");
        for (const auto& [name, value] : c.fields)
            form.add_field(name, value);
        EXPECT_EQ(form.body(), c.body);
    }
}

}  // namespace
