// The Preferences dialog's language rules against a real database: which names are listed and which is
// selected, and which code a chosen name gives back.
#include "mv2_win/preferences_dialog.h"

#include <gtest/gtest.h>

#include "mv2_win/tests/shell_fixture.h"

namespace {

using namespace shell_test;

class preferences_test : public shell_db_test {
  protected:
    void SetUp() override {
        shell_db_test::SetUp();
        exec("insert into language values('eng', 'English')");
        exec("insert into language values('deu', 'Deutsch')");
        exec(
            "insert into language values('fra', 'Fran\xC3\xA7"
            "ais')");
    }
};

TEST_F(preferences_test, the_list_names_the_installed_languages_and_selects_the_current_or_english) {
    struct row {
        std::string current;
        std::vector<std::string> codes;
        std::vector<std::string> names;
        int selected;
    };
    for (const row& r : {row{"deu", {"eng", "deu"}, {"English", "Deutsch"}, 1},
                         row{"ita", {"deu", "eng"}, {"Deutsch", "English"}, 1},
                         // A code without a row in table language is not listed and does not count.
                         row{"fra",
                             {"xyz", "fra", "eng"},
                             {"Fran\xC3\xA7"
                              "ais",
                              "English"},
                             0},
                         row{"ita", {"deu", "xyz"}, {"Deutsch"}, -1}, row{"eng", {}, {}, -1}}) {
        SCOPED_TRACE(r.current);
        const language_list list = language_list_for(r.current, r.codes);
        EXPECT_EQ(list.names, r.names);
        EXPECT_EQ(list.selected, r.selected);
    }
}

TEST_F(preferences_test, a_chosen_name_gives_its_code_and_anything_else_gives_english) {
    EXPECT_EQ(language_code_of("Deutsch"), "deu");
    EXPECT_EQ(language_code_of("Fran\xC3\xA7"
                               "ais"),
              "fra");
    EXPECT_EQ(language_code_of(""), "eng") << "OK without a selected item";
    EXPECT_EQ(language_code_of("Klingon"), "eng");
    exec("drop table language");
    EXPECT_EQ(language_code_of("Deutsch"), "eng") << "a database error";
    EXPECT_TRUE(language_list_for("deu", {"deu"}).names.empty());
}

}  // namespace
