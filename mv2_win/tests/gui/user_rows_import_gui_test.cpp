// The windows that list the user's own rows (favourite views, cities, webcams), left open in this process
// while File > Import Settings... replaces those rows: through the program's own wiring, each shows the
// imported rows as soon as the import is over, and none keeps a selection of a row that is gone.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/slider.h>

#include <fstream>
#include <functional>

#include "engine/services.h"
#include "foundation/tests/kept_values.h"
#include "in_process_toolkit.h"
#include "layers/services.h"
#include "list_window_checks.h"
#include "mv2_win/city_list_window.h"
#include "mv2_win/favorites_window.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/menu_model.h"
#include "mv2_win/shell_wiring.h"
#include "mv2_win/tests/user_places_fixture.h"
#include "mv2_win/webcam_list_window.h"
#include "mv2_win/webcam_window.h"
#include "mv2_win/window_services.h"
#include "store/app_settings.h"
#include "store/services.h"

namespace {

using namespace gui_test;
using strings = std::vector<std::string>;

class user_rows_import_gui_test : public places_test::places_db_test {
  protected:
    // The toolkit check comes first, so a missing X server stops the test before any table is
    // touched.
    void SetUp() override {
        ASSERT_TRUE(in_process_toolkit::get().ok()) << "no X server or toolkit";
        places_db_test::SetUp();
        // Settings variables left by an earlier test are reset so they cannot change what the
        // import does.
        reset_app_settings_variables();
        // Regions give the webcam tree its top level: US and CA fall under North America and FR
        // under Europe.
        exec("insert into regions (id, title) values ('1', 'North America'), ('2', 'Europe')");
        exec("insert into region_map (region, country) values ('1', 'US'), ('1', 'CA'), ('2', 'FR')");
        // Sandbox is the user's own city, in France with "--" for its state, so the city list
        // shows it without a state suffix.
        add_city("x00001", "Sandbox", "--", "FR", 2, 2);
        // w1 sits in c5, which the tree shows under Europe, France and Paris; it is the only
        // webcam, so only that branch exists before the import.
        exec(
            "insert into webcams (wcode, ccode, title, ilink, plink, drange, freq) values ('w1', 'c5', "
            "'Old cam', 'http://127.0.0.1/cam.jpg', 'http://127.0.0.1/cam.html', 300, 15)");
        save_favorite("Old view", {0, 0, 700, 0});
        // The services as the program gives them.
        give_services();
        forget_service_gives();
    }
    // Each open window is closed, then the wait runs until all three slots read null again, up to
    // five seconds, before the services and tables are reset.
    void TearDown() override {
        for (wxWindow** slot : {&favorites_slot_, &cities_slot_, &webcams_slot_})
            if (*slot) (*slot)->Close();
        pump_until([this] { return !favorites_slot_ && !cities_slot_ && !webcams_slot_; },
                   std::chrono::milliseconds(5000));
        reset_command_services();
        places_db_test::TearDown();
    }
    // The window is given the slot's address and the slot is set here as well, so TearDown finds
    // it; with a width of 300, the x values 10, 320 and 630 put the three windows side by side.
    template <class Window>
    Window* open(wxWindow*& slot, int x) {
        auto* window = new Window(&slot);
        slot = window;
        window->SetSize(x, 40, 300, 420);
        window->Show();
        EXPECT_TRUE(wait_shown(window));
        return window;
    }
    // Writes the body inside a user_settings root to settings.xml in the test directory. It then
    // makes the file picker answer with that path and collects notices instead of showing them.
    // Finally it runs File > Import through the menu command, so no user is needed.
    void import_file(const std::string& body) {
        const std::string path = dir_ + "/settings.xml";
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user_settings>\n"
                            << body << "</user_settings>\n";
        menu_services().pick_file = [path](const file_request&) { return std::optional<std::string>(path); };
        menu_services().notice = [this](const std::string& text) { notices_.push_back(text); };
        run_menu_command(menu_id::file_import);
    }

    static strings names_in(CFavoritesDialog* window) {
        strings out;
        for (const wxString& name : window->list()->GetStrings())
            out.push_back(name.utf8_string());
        return out;
    }
    // Only the first column of each row is read, in the list's own order.
    static strings names_in(CCityListDialog* window) {
        strings out;
        for (long i = 0; i < window->list()->GetItemCount(); ++i)
            out.push_back(window->list()->GetItemText(i, 0).utf8_string());
        return out;
    }
    // The tree's items in order, one level of indent for each level of the tree.
    static strings names_in(CWebcamListDialog* window) {
        strings out;
        CWebcamTreeCtrl* tree = window->tree();
        // A std::function is used so the lambda can call itself; at depth 2 the item gets four
        // spaces, as in "    Paris".
        std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& parent, int depth) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId it = tree->GetFirstChild(parent, cookie); it.IsOk();
                 it = tree->GetNextChild(parent, cookie)) {
                out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                              tree->GetItemText(it).utf8_string());
                walk(it, depth + 1);
            }
        };
        walk(tree->GetRootItem(), 0);
        return out;
    }

    // The four service holders' test services are kept across each test, since SetUp replaces them
    // through give_services.
    kept_values kept_services_{store_services_holder().for_tests(), engine_services_holder().for_tests(),
                               layer_services_holder().for_tests(), window_services_holder().for_tests()};
    wxWindow* favorites_slot_ = nullptr;
    wxWindow* cities_slot_ = nullptr;
    wxWindow* webcams_slot_ = nullptr;
    strings notices_;
};

TEST_F(user_rows_import_gui_test, the_open_lists_show_the_imported_rows_as_soon_as_the_import_is_over) {
    auto* favorites = open<CFavoritesDialog>(favorites_slot_, 10);
    auto* cities = open<CCityListDialog>(cities_slot_, 320);
    auto* webcams = open<CWebcamListDialog>(webcams_slot_, 630);
    ASSERT_EQ(names_in(favorites), strings{"Old view"});
    ASSERT_EQ(names_in(cities), (strings{"Albany, NY", "Oakland, CA", "Paris", "San Francisco, CA", "Sandbox",
                                         "Vancouver, BC"}));
    ASSERT_EQ(names_in(webcams), (strings{"Europe", "  France", "    Paris", "      Old cam"}));
    open_webcam_window("w1");  // its picture window, which must not outlive the webcam
    // The user's own city and webcam are selected, so that the import takes away the rows the controls
    // would act on.
    cities->list()->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // w1 is found through its tree node, so the selection is the webcam itself rather than its
    // city.
    webcams->tree()->SelectItem(webcams->tree()->find("w1")->item());
    // Both Edit buttons must be enabled first, which shows the selections were taken before the
    // import runs.
    ASSERT_TRUE(pump_until(
        [&] { return cities->edit_button()->IsEnabled() && webcams->edit_button()->IsEnabled(); }));

    // The file holds one webcam w9 in c4, one city x00002 and two favourites; Sandbox, w1 and Old
    // view are not in it, so they must be gone afterwards.
    import_file(
        "<webcam wcode=\"w9\" ccode=\"c4\" title=\"Harbour\" image_link=\"http://127.0.0.1/h.jpg\" "
        "page_link=\"http://127.0.0.1/h.html\" disp_range=\"300\" update_freq=\"15\"/>\n"
        "<city ccode=\"x00002\" country=\"US\" latitude=\"40\" longitude=\"-100\" name=\"Tinytown\" "
        "state=\"--\" zoneid=\"0\"/>\n"
        "<favorite name=\"Hawaii\" phi=\"0.3\" theta=\"2\" focalLen=\"700\" rotation=\"0\"/>\n"
        "<favorite name=\"Alps\" phi=\"0.8\" theta=\"0.1\" focalLen=\"700\" rotation=\"0\"/>\n");
    // Any notice at all means the import reported a problem.
    ASSERT_EQ(notices_, strings{});

    // No event needs to run first: the lists are read again before the command returns.
    EXPECT_EQ(names_in(favorites), (strings{"Alps", "Hawaii"}));
    // Index 0 is Alps, the first name in sorted order.
    EXPECT_EQ(favorites->list()->GetSelection(), 0);
    EXPECT_EQ(names_in(cities), (strings{"Albany, NY", "Oakland, CA", "Paris", "San Francisco, CA",
                                         "Tinytown", "Vancouver, BC"}));
    // Row 4 was Sandbox, which the import removed, so the city controls have no row to act on.
    expect_row_controls_usable(cities, false);
    EXPECT_EQ(names_in(webcams), (strings{"North America", "  Canada", "    British Columbia",
                                          "      Vancouver", "        Harbour"}));
    expect_row_controls_usable(webcams, false);
    // An empty code means no webcam is selected any more.
    EXPECT_EQ(webcams->tree()->selected_webcam(), "");
    // w1's picture window has to close by itself once its webcam is gone.
    EXPECT_TRUE(pump_until([] { return owned_windows().empty(); })) << "the removed webcam's window is open";
    close_webcam_windows();
}

}  // namespace
