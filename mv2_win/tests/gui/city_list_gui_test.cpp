// The city list window in this process over a sample database: real key presses search, real clicks select,
// the slider and the buttons act on the table and the weather icons, and a screenshot is kept.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>

#include "engine/geo_index.h"
#include "foundation/tests/kept_values.h"
#include "in_process_toolkit.h"
#include "list_window_checks.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/window_services.h"
#include "mv2_win/wx_text.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

namespace {

using namespace gui_test;
using store_test::rows_t;
using strings = std::vector<std::string>;

class city_list_gui_test : public places_test::places_db_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
        add_city("c6", "santa Rosa", "CA", "US", 38.44, -122.71);
        add_city("c7", "O'Fallon", "--", "US", 38.81, -90.7);
        add_city("c8", "100% Pure", "--", "FR", 1, 1);
        add_city("c9", "San Nowhere", "--", "ZZ", 1, 1);  // no country row: never listed
        add_city("x00001", "Sandbox", "--", "FR", 2, 2);
        saved_prompts_ = city_prompts();
        window_services_holder().for_tests().update_weather_city_icon = [this](const std::string& code,
                                                                               double, double, int range) {
            icons_.push_back(code + ":" + std::to_string(range));
        };
        city_prompts().notice = [this](const std::string&, bool* flag) {
            notices_.push_back("notice");
            if (flag) *flag = !tick_dont_warn_;
        };
        city_prompts().question = [this](const std::string& text, const std::string& ok,
                                         const std::string& cancel, bool* flag) {
            notices_.push_back("question " + ok + " " + cancel);
            asked_.push_back(text);
            offered_dont_ask_.push_back(flag != nullptr);
            if (answer_ && flag) *flag = !tick_dont_warn_;
            return answer_;
        };
        city_prompts().edit_location = [this](const std::string& code) {
            edited_.push_back(code);
            return edit_result_.empty() ? std::string() : (code.empty() ? edit_result_ : code);
        };
        warn_edit_city = warn_delete_city = true;
        window_ = new CCityListDialog(&slot_);
        slot_ = window_;
        window_->SetSize(40, 40, 420, 520);
        window_->Show();
        ASSERT_TRUE(wait_shown(window_));
    }
    void TearDown() override {
        if (slot_) slot_->Close();
        pump_until([this] { return slot_ == nullptr; }, std::chrono::milliseconds(5000));
        city_prompts() = saved_prompts_;
        city_index.clear();
        places_db_test::TearDown();
    }
    strings labels() const {
        strings out;
        for (long i = 0; i < window_->list()->GetItemCount(); ++i)
            out.push_back(window_->list()->GetItemText(i, 0).utf8_string() + "|" +
                          window_->list()->GetItemText(i, 1).utf8_string());
        return out;
    }
    // A real click in the middle of the row's first cell.
    void click_row(long index, bool twice = false) {
        wxRect r;
        ASSERT_TRUE(window_->list()->GetItemRect(index, r));
        const wxPoint at = window_->list()->ClientToScreen(r.GetPosition() + wxPoint(20, r.height / 2));
        Display* d = in_process_toolkit::get().display();
        move_pointer(d, at.x, at.y);
        for (int n = 0; n < (twice ? 2 : 1); ++n) {
            press_button(d, 1, true);
            press_button(d, 1, false);
        }
    }
    void select_row(long index) {
        window_->list()->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    void select_city(const std::string& code) {
        for (long i = 0; i < window_->list()->GetItemCount() && window_->list()->selected_code() != code; ++i)
            select_row(i);
        ASSERT_EQ(window_->list()->selected_code(), code);
    }
    void type(const char* keys) {
        window_->search_box()->SetFocus();
        const wxPoint at = window_->search_box()->GetScreenRect().GetPosition() + wxPoint(10, 10);
        Display* d = in_process_toolkit::get().display();
        move_pointer(d, at.x, at.y);
        ASSERT_TRUE(pump_until([this] { return window_->search_box()->HasFocus(); }));
        for (const char* k = keys; *k; ++k) {
            const char name[2] = {*k, 0};
            tap_key(d, name);
        }
    }
    void press(wxButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    void sort_by(int column) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, window_->list()->GetId());
        click.m_col = column;
        click.SetEventObject(window_->list());
        window_->list()->ProcessWindowEvent(click);
    }

    wxWindow* slot_ = nullptr;
    CCityListDialog* window_ = nullptr;
    city_list_prompts saved_prompts_;
    kept_values kept_services_{window_services_holder().for_tests()};
    strings icons_, notices_, edited_;
    strings asked_;                       // the questions' texts
    std::vector<bool> offered_dont_ask_;  // whether each question came with a "don't ask again" box
    bool answer_ = true;
    bool tick_dont_warn_ = false;
    std::string edit_result_;
};

TEST_F(city_list_gui_test, searches_as_typed_and_sorts_by_either_column) {
    EXPECT_EQ(labels(), (strings{"100% Pure|France", "Albany, NY|U.S.A.", "O'Fallon|U.S.A.",
                                 "Oakland, CA|U.S.A.", "Paris|France", "San Francisco, CA|U.S.A.",
                                 "Sandbox|France", "Vancouver, BC|Canada", "santa Rosa, CA|U.S.A."}));
    EXPECT_FALSE(window_->edit_button()->IsEnabled());
    EXPECT_FALSE(window_->slider()->IsEnabled());
    ASSERT_EQ(window_->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(window_->GetIcons().GetIconByIndex(0).GetWidth(), 16) << "the program's small icon";

    type("san");
    ASSERT_TRUE(pump_until([this] { return window_->list()->GetItemCount() == 3; }));
    EXPECT_EQ(labels(), (strings{"San Francisco, CA|U.S.A.", "Sandbox|France", "santa Rosa, CA|U.S.A."}));
    sort_by(1);
    EXPECT_EQ(labels(), (strings{"Sandbox|France", "San Francisco, CA|U.S.A.", "santa Rosa, CA|U.S.A."}));
    sort_by(0);
    sort_by(0);
    EXPECT_EQ(labels(), (strings{"San Francisco, CA|U.S.A.", "Sandbox|France", "santa Rosa, CA|U.S.A."}))
        << "no descending order";

    struct row {
        const char* text;
        strings found;
    };
    for (const row& r : {row{"SAN", {"San Francisco, CA|U.S.A.", "Sandbox|France", "santa Rosa, CA|U.S.A."}},
                         row{"O'", {"O'Fallon|U.S.A."}}, row{"100%", {"100% Pure|France"}},
                         row{"%ran", {"San Francisco, CA|U.S.A."}},
                         row{"_an",
                             {"San Francisco, CA|U.S.A.", "Sandbox|France", "Vancouver, BC|Canada",
                              "santa Rosa, CA|U.S.A."}},
                         row{"",
                             {"100% Pure|France", "Albany, NY|U.S.A.", "O'Fallon|U.S.A.",
                              "Oakland, CA|U.S.A.", "Paris|France", "San Francisco, CA|U.S.A.",
                              "Sandbox|France", "Vancouver, BC|Canada", "santa Rosa, CA|U.S.A."}}}) {
        SCOPED_TRACE(r.text);
        window_->search_box()->SetValue(r.text);
        EXPECT_EQ(labels(), r.found);
    }

    window_->search_box()->SetValue("san");
    window_->Refresh();
    window_->Update();
    pump_until([] { return false; }, std::chrono::milliseconds(300));  // the repaint reaches the server
    const screenshot s = grab_screen(in_process_toolkit::get().display());
    EXPECT_TRUE(s.save_png(std::string(MIROVANTA_BINARY_DIR) + "/city_list.png"));
}

TEST_F(city_list_gui_test, a_selected_city_shows_its_range_and_the_slider_stores_it_down_to_deletion) {
    exec("insert into city_settings (ccode, disp_range) values ('c1', 700)");
    click_row(5);  // San Francisco
    ASSERT_TRUE(pump_until([this] { return window_->slider()->IsEnabled(); }));
    EXPECT_EQ(window_->list()->selected_code(), "c1");
    EXPECT_EQ(window_->slider()->GetValue(), 700);
    EXPECT_TRUE(window_->edit_button()->IsEnabled());
    EXPECT_TRUE(window_->delete_button()->IsEnabled());

    click_row(1);  // Albany: no setting
    ASSERT_TRUE(pump_until([this] { return window_->list()->selected_code() == "c3"; }));
    EXPECT_EQ(window_->slider()->GetValue(), 0);

    for (int value : {300, 0}) {
        window_->slider()->SetValue(value);
        wxCommandEvent moved(wxEVT_SLIDER, window_->slider()->GetId());
        moved.SetInt(value);
        window_->slider()->ProcessWindowEvent(moved);
    }
    EXPECT_EQ(icons_, (strings{"c3:300", "c3:0"}));
    EXPECT_EQ(query("select count(*) from city_settings where ccode='c3'"), (rows_t{{"0"}}));
    EXPECT_EQ(query("select disp_range from city_settings where ccode='c1'"), (rows_t{{"700"}}));
}

TEST_F(city_list_gui_test, edit_and_delete_warn_for_listed_cities_and_keep_to_their_flags) {
    click_row(5);  // San Francisco, a listed city
    ASSERT_TRUE(pump_until([this] { return window_->list()->selected_code() == "c1"; }));
    edit_result_ = "c1";
    tick_dont_warn_ = true;
    press(window_->edit_button());
    EXPECT_EQ(notices_, (strings{"notice"}));
    EXPECT_EQ(edited_, (strings{"c1"}));
    EXPECT_FALSE(warn_edit_city) << "the box was ticked";
    press(window_->edit_button());
    EXPECT_EQ(notices_.size(), 1u) << "no notice once switched off";

    // After a saved edit the list is searched again and no row stays selected.
    EXPECT_EQ(window_->list()->GetSelectedItemCount(), 0);
    select_row(5);
    ASSERT_TRUE(pump_until([this] { return window_->list()->selected_code() == "c1"; }));
    answer_ = false;
    press(window_->delete_button());
    EXPECT_EQ(notices_.back(), "question button:ok button:cancel");
    EXPECT_EQ(query("select count(*) from cities where ccode='c1'"), (rows_t{{"1"}}))
        << "Cancel changes nothing";
    EXPECT_TRUE(warn_delete_city);

    answer_ = true;
    tick_dont_warn_ = false;
    exec("insert into city_settings (ccode, disp_range) values ('c1', 40)");
    press(window_->delete_button());
    EXPECT_EQ(query("select count(*) from cities where ccode='c1'"), (rows_t{{"0"}}));
    EXPECT_EQ(query("select count(*) from city_settings where ccode='c1'"), (rows_t{{"0"}}));
    EXPECT_EQ(window_->list()->GetItemCount(), 8);
    EXPECT_TRUE(warn_delete_city);

    // The user's own city: no notice before its edit, and its delete asks its own question alone.
    notices_.clear();
    select_row(5);  // Sandbox, now row 5
    ASSERT_TRUE(pump_until([this] { return window_->list()->selected_code() == "x00001"; }));
    edit_result_.clear();  // cancelled: nothing refreshed, the row stays selected
    press(window_->edit_button());
    EXPECT_TRUE(notices_.empty());
    press(window_->delete_button());
    EXPECT_EQ(notices_, (strings{"question button:ok button:cancel"}));
    EXPECT_EQ(query("select count(*) from cities where ccode='x00001'"), (rows_t{{"0"}}));

    // A new city: the list is searched again when one was saved.
    edit_result_ = "x00002";
    add_city("x00002", "Zeta", "--", "FR", 3, 3);
    press(window_->new_button());
    EXPECT_EQ(edited_.back(), "");
    const strings after = labels();
    EXPECT_NE(std::find(after.begin(), after.end(), "Zeta|France"), after.end());
}

// The city's icon on the globe was made with its old name and place: a saved edit makes it again, so that
// its label takes the new name at the new place; a cancelled edit leaves it.
TEST_F(city_list_gui_test, a_saved_edit_makes_the_citys_icon_again) {
    exec("insert into city_settings (ccode, disp_range) values ('c1', 40)");
    warn_edit_city = false;
    click_row(5);  // San Francisco
    ASSERT_TRUE(pump_until([this] { return window_->list()->selected_code() == "c1"; }));
    ASSERT_EQ(window_->slider()->GetValue(), 40);
    icons_.clear();
    edit_result_.clear();
    press(window_->edit_button());
    EXPECT_EQ(icons_, strings{}) << "a cancelled edit";
    edit_result_ = "c1";
    press(window_->edit_button());
    EXPECT_EQ(icons_, (strings{"c1:0", "c1:40"}));
}

// The server brings its own cities back with its next update, and their delete warns of that under the
// "don't ask again" box. The user's own city is gone for good once deleted, so its delete always asks, once,
// naming it as the list shows it. A city's webcams have no place in the Webcams list without it: the
// question says they go with it, and they are deleted only on OK.
TEST_F(city_list_gui_test, a_delete_asks_before_a_city_and_its_webcams_go) {
    add_city("x00002", "Z\xfcrich", "ZH", "FR", 3, 3);  // a name typed in the Windows code page
    add_city("x00003", "Sandpit", "--", "FR", 4, 4);
    const std::string own = "? It is your own entry; the server cannot bring it back.";
    const std::string overwrite = text_to_wx(ui_text("notify:warn_overwrite")).utf8_string();
    const struct {
        const char* what;
        const char* code;
        int webcams;
        strings asked;  // on OK, as shown
        std::vector<bool> offered_dont_ask;
    } cases[] = {
        {"the user's city", "x00001", 0, {"Delete the location \"Sandbox\"" + own}, {false}},
        {"the user's city with a webcam",
         "x00002",
         1,
         {"Delete the location \"Z\u00fcrich, ZH\"" + own + " Its 1 webcam will be deleted with it."},
         {false}},
        {"the user's city with webcams",
         "x00003",
         2,
         {"Delete the location \"Sandpit\"" + own + " Its 2 webcams will be deleted with it."},
         {false}},
        {"a server city", "c3", 0, {overwrite}, {true}},
        {"a server city with webcams",
         "c1",
         2,
         {overwrite, "The location's 2 webcams will be deleted with it."},
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = c.code;
        for (int n = 0; n < c.webcams; ++n)
            db::get_connection().execute(
                "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, ?, 'Cam', "
                "'http://127.0.0.1/m.jpg', '', 300, 15)",
                std::make_tuple(code + "-cam" + std::to_string(n), code));
        const std::string cities = "select count(*) from cities where ccode='" + code + "'";
        const std::string webcams = "select count(*) from webcams where ccode='" + code + "'";
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(ok ? "OK" : "Cancel");
            asked_.clear();
            offered_dont_ask_.clear();
            select_city(code);
            answer_ = ok;
            press(window_->delete_button());
            strings shown;
            for (const std::string& text : asked_)
                shown.push_back(text_to_wx(text).utf8_string());
            // Cancel stops at the first question.
            EXPECT_EQ(shown, ok ? c.asked : strings{c.asked.front()});
            EXPECT_EQ(offered_dont_ask_,
                      ok ? c.offered_dont_ask : std::vector<bool>{c.offered_dont_ask.front()});
            EXPECT_EQ(query(cities), (rows_t{{ok ? "0" : "1"}}));
            EXPECT_EQ(query(webcams), (rows_t{{ok ? "0" : std::to_string(c.webcams)}}));
        }
    }
    EXPECT_TRUE(warn_delete_city) << "the box was never ticked";
}

// The caption under the slider is wider than the template's box: it keeps its whole text, centred.
TEST_F(city_list_gui_test, the_slider_caption_shows_its_whole_text_centred_at_any_width) {
    wxStaticText* caption = window_->caption();
    EXPECT_EQ(caption->GetLabel(), "Weather Zoom Level");
    const int text_width = caption->GetTextExtent(caption->GetLabel()).x;
    ASSERT_GT(text_width, 80) << "the text must be wider than the box to show anything";
    // The narrowest is the window's least width, which its buttons' labels set.
    for (int width : {420, window_->GetMinClientSize().x, 640}) {
        SCOPED_TRACE(width);
        window_->SetClientSize(width, 480);
        ASSERT_TRUE(pump_until([&] { return window_->GetClientSize().x == width; }));
        ASSERT_TRUE(pump_until([&] { return caption->GetPosition().y == 480 - 52; }));
        EXPECT_GE(caption->GetSize().x, text_width);
        EXPECT_NEAR(caption->GetPosition().x + caption->GetSize().x / 2, width / 2, 1);
        // The slider is as tall as the toolkit draws it (its trough vanishes when squeezed), ending above
        // the caption and below the search box.
        const wxRect slider = window_->slider()->GetRect();
        EXPECT_GE(slider.height, window_->slider()->GetBestSize().y);
        EXPECT_LE(slider.GetBottom(), caption->GetPosition().y - 1);
        EXPECT_GT(slider.y, window_->search_box()->GetRect().GetBottom());
    }
}

}  // namespace

namespace {

using gui_test::expect_row_controls_usable;

// Edit, Delete and the slider act on the selected city: without one none of them can be used, also once
// the list has been searched again and shows no selection.
TEST_F(city_list_gui_test, the_row_controls_are_usable_only_while_a_city_is_selected) {
    expect_row_controls_usable(window_, false);
    const std::pair<const char*, std::function<void()>> letting_go[] = {
        {"a deselection", [this] { window_->list()->SetItemState(2, 0, wxLIST_STATE_SELECTED); }},
        {"a saved edit",
         [this] {
             edit_result_ = window_->list()->selected_code();
             press(window_->edit_button());
         }},
        {"a delete", [this] { press(window_->delete_button()); }},
        {"a sort", [this] { sort_by(1); }},
        {"a search", [this] { type("a"); }},
    };
    for (const auto& [what, action] : letting_go) {
        SCOPED_TRACE(what);
        select_row(2);
        ASSERT_TRUE(pump_until([this] { return window_->delete_button()->IsEnabled(); }));
        expect_row_controls_usable(window_, true);
        window_->slider()->SetValue(500);  // as a city with a range shows it
        action();
        EXPECT_TRUE(pump_until([this] { return !window_->delete_button()->IsEnabled(); }));
        expect_row_controls_usable(window_, false);
    }
}

TEST_F(city_list_gui_test, closing_stores_the_windows_rectangle_and_the_next_window_takes_it) {
    gui_test::expect_rectangle_kept(window_, slot_, city_window_id);
}

}  // namespace

namespace {

// In a language whose labels are longer than the template's buttons, each button grows to its label and the
// row still keeps its controls apart and inside, down to the window's least size.
TEST_F(city_list_gui_test, buttons_grow_to_longer_labels_and_keep_apart) {
    db::get_connection().exec(
        "insert or replace into lang_text (lang, id, value) values ('eng', 'button:new', 'Neuer Ort'), "
        "('eng', 'button:edit', 'Bearbeiten'), ('eng', 'button:delete', 'Entfernen')");
    load_language_texts("eng");
    wxWindow* holder = nullptr;
    auto* window = new CCityListDialog(&holder);
    holder = window;
    window->SetSize(40, 40, 420, 520);
    window->Show();
    for (wxButton* b : {window->new_button(), window->edit_button(), window->delete_button()})
        EXPECT_GE(b->GetSize().x, b->GetBestSize().x) << b->GetLabel() << " shows its whole label";
    expect_controls_apart_when_shrunk(window);
    window->Destroy();
    db::get_connection().exec(
        "delete from lang_text where id in ('button:new', 'button:edit', 'button:delete')");
    load_language_texts("eng");
}

TEST_F(city_list_gui_test, a_shrunk_window_keeps_its_controls_apart_and_escape_closes_it) {
    gui_test::expect_controls_apart_when_shrunk(window_);
    EXPECT_GE(window_->list()->GetCountPerPage(), 3) << "at its least size the list still shows a few rows";
    gui_test::expect_escape_closes(window_, slot_, city_window_id);
}

}  // namespace
