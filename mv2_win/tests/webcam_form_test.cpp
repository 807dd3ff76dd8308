/*
 * Tests webcam_form, the editor for a new or existing webcam, against the places fixture's
 * countries, states and cities. It covers how the country, state and city lists open and follow
 * each choice, how the refresh list maps to and from the stored freq, when OK is enabled and what
 * problem() names, and what save_webcam writes. A form takes an empty code for a new webcam or an
 * existing wcode to edit, and open() runs before any list or field is read. webcam_editors() holds
 * state shared by every form, such as the last city chosen, so each test starts by clearing it.
 */
#include "mv2_win/webcam_form.h"

#include <gtest/gtest.h>

#include "mv2_win/tests/user_places_fixture.h"

namespace {

using places_test::places_db_test;
using strings = std::vector<std::string>;

// Each test starts from the fixture's places with no webcams and no remembered city.
class webcam_form_test : public places_db_test {
  protected:
    void SetUp() override {
        places_db_test::SetUp();
        // Without this, the last city chosen in an earlier test would decide where a new form
        // opens. The first test's Oakland (c2) relies on nothing being remembered.
        webcam_editors() = {};
    }
    // freq is passed as text so that a test can store values the form must interpret, such as
    // "abc", "" or "70000". drange is always 10.
    static void add_webcam(const char* wcode, const char* ccode, const char* title, const char* freq) {
        db::get_connection().execute(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, ?, ?, "
            "'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', 10, ?)",
            std::make_tuple(wcode, ccode, title, freq));
    }
    // Gives the three text fields valid values, so that only the field or city a test changes
    // decides ok_enabled.
    static void fill(webcam_form& f) {
        f.title = "Bay";
        f.image_url = "http://127.0.0.1/bay.jpg";
        f.page_url = "http://127.0.0.1/bay.html";
    }
};

// With nothing remembered, a new form opens on U.S.A., its first state and that state's first city
// by name: California and Oakland (c2).
TEST_F(webcam_form_test, first_new_webcam_of_a_run_and_the_next_one_after_a_chosen_city) {
    webcam_form first("");
    first.open();
    EXPECT_EQ(first.countries.selected_text(), "U.S.A.");
    EXPECT_EQ(first.states.texts, (strings{"California", "Georgia", "New York"}));
    EXPECT_EQ(first.states.selected, 0);
    EXPECT_EQ(first.state_code(), "CA");
    EXPECT_EQ(first.cities.texts, (strings{"Oakland", "San Francisco"}));
    EXPECT_EQ(first.selected_city_code(), "c2");
    // Index 4 is the 15-minute entry, the default for a new webcam. The frequency test shows it
    // saved back as 15.
    EXPECT_EQ(first.refresh_index, 4);
    EXPECT_EQ(refresh_choice_key(first.refresh_index), std::string("ecam:15min"));
    EXPECT_FALSE(first.ok_enabled()) << "the title is empty";

    // Choosing a state refills the city list. choose_city then records c3 in webcam_editors(), and
    // the next new form opens on it.
    first.choose_state(2);  // New York: one city
    EXPECT_EQ(first.cities.texts, (strings{"Albany"}));
    first.choose_city(0);
    EXPECT_EQ(webcam_editors().last_webcam_city, "c3");

    webcam_form next("");
    next.open();
    EXPECT_EQ(next.country_id(), "US");
    EXPECT_EQ(next.states.selected_text(), "New York");
    EXPECT_EQ(next.selected_city_code(), "c3");

    // The city used last was deleted since: the lists open as for the first webcam, every one usable.
    exec("delete from cities where ccode='c3'");
    // Once the remembered city is gone, the form falls back to the first-webcam choices, with the
    // state and city lists enabled rather than left empty.
    webcam_form after_delete("");
    after_delete.open();
    EXPECT_EQ(after_delete.country_id(), "US");
    EXPECT_TRUE(after_delete.states.enabled);
    EXPECT_EQ(after_delete.state_code(), "CA");
    EXPECT_TRUE(after_delete.cities.enabled);
    EXPECT_EQ(after_delete.selected_city_code(), "c2");

    // The separator line of the country list is no country: choosing it changes nothing, the state and city
    // chosen included.
    after_delete.choose_city(1);  // San Francisco, the second city of California
    const std::string city = after_delete.selected_city_code();
    ASSERT_NE(city, "c2");
    // Only the text at index 2 is checked. That it is "-" is what marks it as the separator.
    const int separator = 2;
    ASSERT_EQ(after_delete.countries.texts[separator], "-");
    after_delete.choose_country(separator);
    EXPECT_EQ(after_delete.country_id(), "US");
    EXPECT_EQ(after_delete.countries.selected_text(), "U.S.A.");
    EXPECT_EQ(after_delete.state_code(), "CA");
    EXPECT_EQ(after_delete.selected_city_code(), city);
}

// Georgia is the fixture's one US state without cities.
TEST_F(webcam_form_test, a_state_without_cities_leaves_no_city_to_store_under) {
    webcam_form form("");
    form.open();
    fill(form);
    ASSERT_TRUE(form.ok_enabled());
    form.choose_state(1);  // Georgia: no cities
    EXPECT_TRUE(form.cities.texts.empty());
    EXPECT_FALSE(form.ok_enabled()) << "no city, no OK";
    // save_webcam returns the city code it stored under. Here it returns "", and the count
    // confirms that no row was written.
    EXPECT_EQ(form.save_webcam(100), "");
    EXPECT_EQ(query("select count(*) from webcams"), (store_test::rows_t{{"0"}}));
}

TEST_F(webcam_form_test, frequencies_select_their_entries_and_are_stored_back) {
    struct row {
        const char* stored;
        int index;
        int saved;
    };
    // Each row traces stored text to the selected index and to the freq saved back. The entries
    // run 0, 1, 5, 10, 15, 30, 60, and a value takes the largest entry not above it: "45" gives
    // index 5 (30), "14" gives 3 (10), "4" gives 1 (1). Zero and negatives give index 0, while
    // empty, non-numeric and "70000" give the default, index 4 (15).
    for (const row& r : {row{"15", 4, 15}, row{"45", 5, 30}, row{"90", 6, 60}, row{"0", 0, 0},
                         row{"-3", 0, 0}, row{"1", 1, 1}, row{"4", 1, 1}, row{"5", 2, 5}, row{"14", 3, 10},
                         row{"", 4, 15}, row{"abc", 4, 15}, row{"70000", 4, 15}}) {
        SCOPED_TRACE(r.stored);
        exec("delete from webcams");
        add_webcam("w00001", "c1", "Bridge", r.stored);
        webcam_form form("w00001");
        form.open();
        EXPECT_TRUE(form.updating());
        EXPECT_EQ(form.refresh_index, r.index);
        EXPECT_EQ(form.save_webcam(7), "c1");
        EXPECT_EQ(query("select freq from webcams where wcode='w00001'"),
                  (store_test::rows_t{{std::to_string(r.saved)}}));
    }
    // With no entry selected, the 15-minute default is saved, and an index past the last entry has
    // no text.
    EXPECT_EQ(freq_for_refresh_index(-1), 15) << "no entry selected";
    EXPECT_EQ(refresh_choice_text(7), "");
}

TEST_F(webcam_form_test, round_trip_keeps_the_title_in_utf8_and_the_range_of_the_moment) {
    add_webcam("w00001", "c5", "Old", "60");
    webcam_form form("");
    form.open();
    // Index 4 of the country list is France, whose one city, Paris, becomes selected.
    form.choose_country(4);  // France
    ASSERT_EQ(form.selected_city_code(), "c5");
    form.title = "Caf\xC3\xA9 \xE2\x98\x95 l'\"Eiffel\"";
    form.image_url = "https://127.0.0.1/eiffel.jpg";
    form.page_url = "http://127.0.0.1/eiffel.html";
    // Index 2 is the 5-minute entry, stored as freq "5".
    form.refresh_index = 2;
    ASSERT_TRUE(form.ok_enabled());
    EXPECT_EQ(form.save_webcam(321), "c5");
    // w00001 is taken by the webcam added above, so the new one gets the next code.
    EXPECT_EQ(form.webcam_code(), "w00002");
    EXPECT_EQ(query("select ccode, title, drange, freq, ilink, plink from webcams where wcode='w00002'"),
              (store_test::rows_t{{"c5", "Caf\xC3\xA9 \xE2\x98\x95 l'\"Eiffel\"", "321", "5",
                                   "https://127.0.0.1/eiffel.jpg", "http://127.0.0.1/eiffel.html"}}));

    webcam_form again("w00002");
    again.open();
    EXPECT_EQ(again.title, "Caf\xC3\xA9 \xE2\x98\x95 l'\"Eiffel\"");
    EXPECT_EQ(again.countries.selected_text(), "France");
    // Saving an edited webcam writes drange again from the argument, 999 here, while the UTF-8
    // title reads back byte for byte.
    EXPECT_EQ(again.save_webcam(999), "c5");
    EXPECT_EQ(query("select title, drange from webcams where wcode='w00002'"),
              (store_test::rows_t{{"Caf\xC3\xA9 \xE2\x98\x95 l'\"Eiffel\"", "999"}}))
        << "the title is stored once as typed; the range is the zoom of the moment";
}

// Only web addresses are fetched; any other text in the field is refused with its reason, an empty field
// without one (the greyed button speaks for itself).
TEST_F(webcam_form_test, picture_addresses_are_http_or_https_only_and_other_texts_are_told) {
    // problem() returns exactly this text for any non-empty image field that is refused.
    const std::string reason = "The image URL must be a web address starting with http:// or https://.";
    struct row {
        const char* url;
        bool ok, told;
    };
    for (const row& r :
         {row{"http://127.0.0.1/a.jpg", true, false}, row{"https://127.0.0.1/a.jpg", true, false},
          row{"HTTPS://127.0.0.1/a.jpg", true, false}, row{"file:///etc/passwd", false, true},
          row{"ftp://127.0.0.1/a.jpg", false, true}, row{"javascript:alert(1)", false, true},
          row{"http://", false, true}, row{"/a.jpg", false, true}, row{"127.0.0.1/a.jpg", false, true},
          row{"   ", false, true}, row{"http://127.0.0.1/a\n.jpg", false, true}}) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(is_picture_url(r.url), r.ok);
        webcam_form form("");
        form.open();
        fill(form);
        form.image_url = r.url;
        EXPECT_EQ(form.ok_enabled(), r.ok);
        EXPECT_EQ(form.problem(), r.told ? reason : "");
    }
}

// A field missing, or of blanks alone (the webcam would list as an empty row), leaves OK off and is named;
// an untouched new form names nothing.
TEST_F(webcam_form_test, a_missing_field_leaves_ok_off_and_is_named) {
    struct row {
        const char *title, *image, *page, *told;
    };
    const char* page = "http://127.0.0.1/bay.html";
    const char* image = "http://127.0.0.1/bay.jpg";
    for (const row& r : {row{"   ", image, page, "Enter a title for the webcam."},
                         row{"\t", image, page, "Enter a title for the webcam."},
                         row{"", image, page, "Enter a title for the webcam."},
                         row{"Bay", "", page, "Enter the address of the webcam's picture."},
                         row{"Bay", image, "  ", "Enter the address of the webcam's web page."},
                         row{"Bay", image, "", "Enter the address of the webcam's web page."},
                         row{" Bay ", image, page, ""}, row{"", "", "", ""}}) {
        SCOPED_TRACE(std::string(r.title) + "|" + r.image + "|" + r.page);
        webcam_form form("");
        form.open();
        form.title = r.title;
        form.image_url = r.image;
        form.page_url = r.page;
        // OK needs both nothing named and a non-empty title. The last row, all fields empty, names
        // nothing, yet OK stays off.
        EXPECT_EQ(form.ok_enabled(), *r.told == 0 && *r.title != 0);
        EXPECT_EQ(form.problem(), r.told);
    }
}

// Successive calls return successive codes even though no row is added between them.
TEST_F(webcam_form_test, new_codes_skip_those_in_use) {
    add_webcam("w00001", "c1", "A", "5");
    EXPECT_EQ(new_webcam_code(), "w00002");
    EXPECT_EQ(new_webcam_code(), "w00003");
}

}  // namespace
