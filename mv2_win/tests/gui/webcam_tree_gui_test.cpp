// The webcam list window in this process over fixture tables: how the tree is made by region, country,
// state and city, deletes that prune emptied branches, adds and moves through the editor, the slider, and a
// screenshot.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "foundation/tests/kept_values.h"
#include "in_process_toolkit.h"
#include "list_window_checks.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/location_dialog.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/user_rows_window.h"
#include "mv2_win/webcam_dialog.h"
#include "mv2_win/webcam_form.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "store/app_settings.h"
#include "store/ui_text.h"

namespace {

using namespace gui_test;
using store_test::rows_t;
using strings = std::vector<std::string>;

// The editor without its window: the form, pointed at a city, saved with a fixed range.
class form_editor : public webcam_editor {
  public:
    form_editor(const std::string& wcode, std::string city, std::string title, bool ok)
        : form_(wcode), city_(std::move(city)), title_(std::move(title)), ok_(ok) {}
    bool run() override {
        form_.open();
        form_.select_location_by_city(city_);
        form_.title = title_;
        form_.image_url = "http://127.0.0.1/cam.jpg";
        form_.page_url = "http://127.0.0.1/cam.html";
        return ok_;
    }
    std::string save() override { return form_.save_webcam(500); }
    std::string webcam_code() override { return form_.webcam_code(); }

  private:
    webcam_form form_;
    std::string city_, title_;
    bool ok_;
};

class webcam_tree_gui_test : public places_test::places_db_test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
        exec(
            "insert into regions (id, title) values ('1', 'North America'), ('2', 'Europe'), ('3', "
            "'Oceania')");
        exec(
            "insert into region_map (region, country) values ('1', 'US'), ('1', 'CA'), ('2', 'FR'), ('3', "
            "'NZ')");
        add_city("c6", "Nowhere", "ZZ", "US", 1, 1);  // a state the states table does not know
        add_city("c7", "Auckland", "--", "NZ", -36.8, 174.7);
        add_city("c8", "Lyon", "--", "FR", 45.76, 4.83);
        webcam("w1", "c1", "Bridge");
        webcam("w2", "c1", "Alcatraz");
        webcam("w3", "c3", "Capitol");
        webcam("w4", "c4", "Harbour");
        webcam("w5", "c5", "Eiffel");
        webcam("w6", "c6", "Lost");
        exec("insert into webcam_settings (ccode, drange) values ('c3', 250), ('c1', 800)");
        webcam_editors() = {};
        // The user's own webcams ask before their delete; a real question would wait for a click forever.
        city_prompts().question = [](const std::string&, const std::string&, const std::string&, bool*) {
            return true;
        };
        saved_editor_ = make_webcam_editor();
        window_ = new CWebcamListDialog(&slot_);
        slot_ = window_;
        window_->SetSize(500, 40, 360, 560);
        window_->Show();
        ASSERT_TRUE(wait_shown(window_));
        ASSERT_EQ(window_->GetIcons().GetIconCount(), 1u);
        EXPECT_EQ(window_->GetIcons().GetIconByIndex(0).GetWidth(), 16) << "the program's small icon";
    }
    void TearDown() override {
        if (slot_) slot_->Close();
        pump_until([this] { return slot_ == nullptr; }, std::chrono::milliseconds(5000));
        make_webcam_editor() = saved_editor_;
        places_db_test::TearDown();
    }
    static void webcam(const char* wcode, const char* ccode, const char* title) {
        db::get_connection().execute(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values (?, ?, ?, "
            "'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', 300, 15)",
            std::make_tuple(wcode, ccode, title));
    }
    // The tree as indented lines; "+" marks an item with an expand button.
    strings lines() const {
        strings out;
        CWebcamTreeCtrl* tree = window_->tree();
        std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& parent, int depth) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId it = tree->GetFirstChild(parent, cookie); it.IsOk();
                 it = tree->GetNextChild(parent, cookie)) {
                out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                              (tree->ItemHasChildren(it) ? "+" : "") + tree->GetItemText(it).utf8_string());
                walk(it, depth + 1);
            }
        };
        walk(tree->GetRootItem(), 0);
        return out;
    }
    void select(const std::string& code) {
        webcam_tree_node* node = window_->tree()->find(code);
        ASSERT_NE(node, nullptr) << code;
        window_->tree()->SelectItem(node->item());
        ASSERT_TRUE(pump_until([&] { return window_->tree()->selected_node() == node; }));
    }
    void press(wxButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    void editor_for(const std::string& city, const std::string& title, bool ok = true) {
        make_webcam_editor() = [=](const std::string& wcode) {
            return std::unique_ptr<webcam_editor>(std::make_unique<form_editor>(wcode, city, title, ok));
        };
    }

    wxWindow* slot_ = nullptr;
    CWebcamListDialog* window_ = nullptr;
    std::function<std::unique_ptr<webcam_editor>(const std::string&)> saved_editor_;
    kept_values kept_prompts_{city_prompts()};
};

const strings whole_tree = {
    "+North America", "  +Canada",       "    +British Columbia", "      +Vancouver", "        Harbour",
    "  +U.S.A.",      "    +California", "      +San Francisco",  "        Alcatraz", "        Bridge",
    "    +New York",  "      +Albany",   "        Capitol",       "+Europe",          "  +France",
    "    +Paris",     "      Eiffel",
};

TEST_F(webcam_tree_gui_test, the_tree_holds_each_branch_with_webcams_below_it_in_code_and_text_order) {
    EXPECT_EQ(lines(), whole_tree);
    EXPECT_FALSE(window_->edit_button()->IsEnabled());
    EXPECT_FALSE(window_->slider()->IsEnabled());
    EXPECT_EQ(window_->slider()->GetValue(), 0);

    select("w3");
    EXPECT_EQ(window_->tree()->selected_webcam(), "w3");
    EXPECT_EQ(window_->tree()->selected_webcam_city(), "c3");
    EXPECT_TRUE(window_->delete_button()->IsEnabled());
    EXPECT_EQ(window_->slider()->GetValue(), 250);
    select("c1");
    EXPECT_FALSE(window_->edit_button()->IsEnabled()) << "a city is not a webcam";
    EXPECT_EQ(window_->slider()->GetValue(), 0);

    window_->tree()->ExpandAll();
    window_->Refresh();
    window_->Update();
    pump_until([] { return false; }, std::chrono::milliseconds(300));  // the repaint reaches the server
    const screenshot s = grab_screen(in_process_toolkit::get().display());
    EXPECT_TRUE(s.save_png(std::string(MIROVANTA_BINARY_DIR) + "/webcam_tree.png"));

    exec("delete from webcams");
    window_->tree()->fill();
    EXPECT_TRUE(lines().empty());
}

TEST_F(webcam_tree_gui_test, the_slider_sets_the_range_of_the_selected_webcams_city) {
    select("w1");
    EXPECT_EQ(window_->slider()->GetValue(), 800);
    window_->slider()->SetValue(120);
    window_->apply_zoom();
    EXPECT_EQ(query("select drange from webcam_settings where ccode='c1'"), (rows_t{{"120"}}));
    window_->slider()->SetValue(0);
    window_->apply_zoom();
    EXPECT_EQ(query("select count(*) from webcam_settings where ccode='c1'"), (rows_t{{"0"}}));
}

TEST_F(webcam_tree_gui_test, deletes_prune_emptied_branches_up_to_the_region) {
    // A deleted webcam's open picture window closes with it; another webcam's stays.
    open_webcam_window("w1");
    open_webcam_window("w2");
    select("w1");  // one of two webcams of San Francisco
    press(window_->delete_button());
    EXPECT_TRUE(pump_until([] { return owned_windows().size() == 1; }));
    ASSERT_EQ(owned_windows().size(), 1u);
    EXPECT_EQ(owned_windows()[0]->wcode(), "w2");
    close_webcam_windows();
    EXPECT_EQ(query("select count(*) from webcam_settings where ccode='c1'"), (rows_t{{"1"}})) << "kept";
    select("w3");  // the only webcam of Albany, the only city of New York
    press(window_->delete_button());
    EXPECT_EQ(query("select count(*) from webcam_settings where ccode='c3'"), (rows_t{{"0"}}));
    select("w5");  // the only webcam of France
    press(window_->delete_button());
    EXPECT_EQ(lines(), (strings{"+North America", "  +Canada", "    +British Columbia", "      +Vancouver",
                                "        Harbour", "  +U.S.A.", "    +California", "      +San Francisco",
                                "        Alcatraz", "+Europe"}));
    EXPECT_EQ(query("select wcode from webcams order by wcode"), (rows_t{{"w2"}, {"w4"}, {"w6"}}));
}

TEST_F(webcam_tree_gui_test, adds_show_the_new_webcam_where_its_region_is_in_the_tree) {
    editor_for("c1", "Pier");  // a city in the tree
    press(window_->new_button());
    EXPECT_EQ(window_->tree()->selected_webcam(), "w00001");
    EXPECT_EQ(query("select ccode, title, drange from webcams where wcode='w00001'"),
              (rows_t{{"c1", "Pier", "500"}}));

    editor_for("c8", "Bellecour");  // a new city of a region in the tree
    press(window_->new_button());
    EXPECT_EQ(window_->tree()->selected_webcam(), "w00002");

    editor_for("c7", "Sky Tower");  // a region not in the tree
    press(window_->new_button());
    EXPECT_EQ(window_->tree()->find("w00003"), nullptr);

    editor_for("c1", "Never", false);  // cancelled
    press(window_->new_button());
    EXPECT_EQ(query("select count(*) from webcams where title='Never'"), (rows_t{{"0"}}));

    const strings after = lines();
    EXPECT_NE(std::find(after.begin(), after.end(), "        Pier"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "    +Lyon"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "      Bellecour"), after.end());
}

TEST_F(webcam_tree_gui_test,
       a_move_to_another_region_shows_both_until_reopened_and_within_a_region_only_the_new) {
    select("w4");  // Harbour, Vancouver, North America
    editor_for("c5", "Harbour");
    press(window_->edit_button());
    EXPECT_EQ(query("select ccode from webcams where wcode='w4'"), (rows_t{{"c5"}}));
    strings after = lines();
    EXPECT_EQ(std::count(after.begin(), after.end(), "        Harbour"), 1) << "still under Vancouver";
    EXPECT_EQ(std::count(after.begin(), after.end(), "      Harbour"), 1) << "and under Paris";
    EXPECT_EQ(window_->tree()->selected_node()->parent()->code(), "c4") << "the first of the two";

    select("w3");  // Capitol, Albany -> San Francisco, both in North America
    editor_for("c1", "Capitol");
    press(window_->edit_button());
    after = lines();
    EXPECT_EQ(std::count(after.begin(), after.end(), "        Capitol"), 1);
    EXPECT_EQ(std::find(after.begin(), after.end(), "      +Albany"), after.end());
    EXPECT_EQ(window_->tree()->selected_webcam(), "w3");
}

TEST_F(webcam_tree_gui_test, a_double_click_opens_the_selected_webcams_window) {
    select("w5");
    wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, window_->tree(), window_->tree()->GetSelection());
    window_->tree()->ProcessWindowEvent(activated);
    ASSERT_EQ(owned_windows().size(), 1u);
    EXPECT_EQ(owned_windows()[0]->wcode(), "w5");
    EXPECT_EQ(owned_windows()[0]->GetTitle(), "Eiffel");
    close_webcam_windows();
}

// Once a modal dialog of the type is up, fills it and presses its OK. A refused OK still ends the run, so
// that the test fails rather than waits.
template <class Dialog>
class modal_answer : public wxTimer {
  public:
    explicit modal_answer(std::function<void(Dialog&)> fill) : fill_(std::move(fill)) { Start(20); }
    void Notify() override {
        for_each_open_window<Dialog>([&](Dialog& dialog) {
            if (!dialog.IsModal() || !dialog.IsShownOnScreen()) return;
            if (answered_) {
                if (++ticks_ > 500) dialog.EndModal(wxID_CANCEL);
                return;
            }
            answered_ = true;
            fill_(dialog);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog.ok_button());
            dialog.ok_button()->ProcessWindowEvent(ok);
        });
    }

  private:
    std::function<void(Dialog&)> fill_;
    bool answered_ = false;
    int ticks_ = 0;
};

// The picture window's and the globe's edit run the editor outside the list; an open list shows the saved
// webcam as its own Edit does.
TEST_F(webcam_tree_gui_test, a_webcam_edited_outside_the_list_shows_in_it_as_saved) {
    select("w3");
    modal_answer<CEditWebcamDialog> answer(
        [](CEditWebcamDialog& dialog) { dialog.title_field()->SetValue("Lions Gate"); });
    EXPECT_EQ(run_edit_webcam("w4"), "c4");
    const strings after = lines();
    EXPECT_NE(std::find(after.begin(), after.end(), "        Lions Gate"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "        Harbour"), after.end());
    EXPECT_EQ(window_->tree()->selected_webcam(), "w4");
    expect_row_controls_usable(window_, true);
}

// The list's own Edit reaches the webcam's open picture window too: its title is the saved one.
TEST_F(webcam_tree_gui_test, an_edit_from_the_list_shows_in_the_webcams_open_window) {
    open_webcam_window("w4");
    ASSERT_EQ(owned_windows().size(), 1u);
    select("w4");
    editor_for("c4", "Lions Gate");
    press(window_->edit_button());
    EXPECT_EQ(owned_windows()[0]->GetTitle().utf8_string(), "Lions Gate");
}

// The server's webcams come back as they were with its next update: an edit follows a notice that says so
// and a delete a question, each while its flag is set, from the list and from the picture window. The
// user's own webcams need no notice before an edit, but nothing brings one back once deleted: its delete
// always asks, with no box to turn the question off.
TEST_F(webcam_tree_gui_test, a_server_webcam_is_edited_after_a_notice_and_deleted_after_a_question) {
    kept_values kept(city_prompts(), warn_edit_cam, warn_delete_cam);
    strings asked;
    bool answer = false;
    city_prompts().notice = [&](const std::string& text, bool* flag) {
        asked.push_back(flag == &warn_edit_cam ? "notice " + text : "notice with another flag");
    };
    city_prompts().question = [&](const std::string& text, const std::string& ok, const std::string& cancel,
                                  bool* flag) {
        const std::string question = text + " " + ok + " " + cancel;
        asked.push_back(flag == &warn_delete_cam ? "question " + question
                        : flag                   ? "question with another flag"
                                                 : "question without a box " + question);
        return answer;
    };
    webcam("s8", "c1", "Golden Gate");
    webcam("s9", "c1", "Fisherman's Wharf");
    window_->reload_user_rows();
    const std::string text = ui_text("notify:warn_overwrite");
    const std::string own_question =
        "question without a box Delete the webcam \"Alcatraz\"? It is your own entry; the server cannot "
        "bring it back. button:ok button:cancel";
    warn_edit_cam = warn_delete_cam = true;

    const struct {
        const char* what;
        const char* wcode;
        bool edit;  // else delete
        bool answer;
        strings asked;
        const char* rows_left;  // of the webcam
    } steps[] = {
        {"a server webcam's edit", "s8", true, false, {"notice " + text}, "1"},
        {"the user's webcam's edit", "w1", true, false, {}, "1"},
        {"a server webcam's delete, cancelled",
         "s8",
         false,
         false,
         {"question " + text + " button:ok button:cancel"},
         "1"},
        {"a server webcam's delete",
         "s8",
         false,
         true,
         {"question " + text + " button:ok button:cancel"},
         "0"},
        {"the user's webcam's delete, cancelled", "w2", false, false, {own_question}, "1"},
        {"the user's webcam's delete", "w2", false, true, {own_question}, "0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        asked.clear();
        answer = step.answer;
        select(step.wcode);
        if (step.edit) {
            editor_for("c1", "Renamed");
            press(window_->edit_button());
            EXPECT_EQ(query("select title from webcams where wcode='" + std::string(step.wcode) + "'"),
                      (rows_t{{"Renamed"}}));
        } else {
            press(window_->delete_button());
        }
        EXPECT_EQ(asked, step.asked);
        EXPECT_EQ(query("select count(*) from webcams where wcode='" + std::string(step.wcode) + "'"),
                  (rows_t{{step.rows_left}}));
    }

    // The picture window's edit button runs the editor outside the list: the notice comes first there too.
    asked.clear();
    EXPECT_EQ(run_edit_webcam("s9"), "c1");
    EXPECT_EQ(asked, (strings{"notice " + text}));

    // Turned off, neither comes.
    warn_edit_cam = warn_delete_cam = false;
    asked.clear();
    select("s9");
    press(window_->edit_button());
    select("s9");
    press(window_->delete_button());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(query("select count(*) from webcams where wcode='s9'"), (rows_t{{"0"}}));
}

// The list names the cities of its webcams: a city renamed in the location editor shows its new name, and
// the webcam the user had selected stays selected.
TEST_F(webcam_tree_gui_test, a_renamed_city_shows_its_new_name_in_the_open_list) {
    select("w4");
    modal_answer<CEditLocationDialog> answer(
        [](CEditLocationDialog& dialog) { dialog.name_field()->SetValue("Gastown"); });
    EXPECT_EQ(run_edit_location("c4"), "c4");
    const strings after = lines();
    EXPECT_NE(std::find(after.begin(), after.end(), "      +Gastown"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "      +Vancouver"), after.end());
    EXPECT_EQ(window_->tree()->selected_webcam(), "w4");
}

// A city deleted with its webcams takes them out of the open list and closes their picture windows.
TEST_F(webcam_tree_gui_test, a_city_deleted_with_its_webcams_leaves_the_list_and_closes_their_windows) {
    open_webcam_window("w1");
    open_webcam_window("w4");
    remove_city("c1");
    EXPECT_TRUE(pump_until([] { return owned_windows().size() == 1; }));
    ASSERT_EQ(owned_windows().size(), 1u);
    EXPECT_EQ(owned_windows()[0]->wcode(), "w4");
    close_webcam_windows();
    const strings after = lines();
    EXPECT_EQ(std::find(after.begin(), after.end(), "      +San Francisco"), after.end());
    EXPECT_EQ(query("select count(*) from webcams where ccode='c1'"), (rows_t{{"0"}}));
}

TEST_F(webcam_tree_gui_test, the_slider_caption_keeps_its_whole_text_centred) {
    wxStaticText* caption = window_->caption();
    EXPECT_EQ(caption->GetLabel(), "Webcam Zoom Level");
    EXPECT_GE(caption->GetSize().x, caption->GetTextExtent(caption->GetLabel()).x);
    const wxSize client = window_->GetClientSize();
    EXPECT_NEAR(caption->GetPosition().x + caption->GetSize().x / 2, client.x / 2, 1);
    EXPECT_EQ(caption->GetPosition().y, client.y - 52);
}

}  // namespace

namespace {

using gui_test::expect_row_controls_usable;

// Edit, Delete and the slider act on the selected webcam: with nothing selected, or a region or city
// selected, none of them can be used.
TEST_F(webcam_tree_gui_test, the_row_controls_are_usable_only_while_a_webcam_is_selected) {
    expect_row_controls_usable(window_, false);
    select("w3");
    expect_row_controls_usable(window_, true);
    select("c1");
    expect_row_controls_usable(window_, false);
}

TEST_F(webcam_tree_gui_test, closing_stores_the_windows_rectangle_and_the_next_window_takes_it) {
    gui_test::expect_rectangle_kept(window_, slot_, webcam_list_window_id);
}

}  // namespace

namespace {

TEST_F(webcam_tree_gui_test, a_shrunk_window_keeps_its_controls_apart_and_escape_closes_it) {
    gui_test::expect_controls_apart_when_shrunk(window_);
    gui_test::expect_escape_closes(window_, slot_, webcam_list_window_id);
}

}  // namespace
