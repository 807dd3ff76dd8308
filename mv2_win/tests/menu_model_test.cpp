#include "mv2_win/menu_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "sample_server/data/ui_texts.h"

namespace {

bool enabled(const popup_changes& c, int id) {
    const auto* i = c.find(id);
    return i && i->enabled.value_or(false);
}

TEST(menu_model, command_ids_are_unique_and_every_item_has_its_text_key) {
    std::set<int> ids;
    int spans = 0;
    for (const auto& popup : menu_bar_definition()) {
        ASSERT_NE(popup.key, nullptr);
        for (const auto& item : popup.items) {
            if (!item.children.empty()) {
                for (const auto& child : item.children) {
                    EXPECT_TRUE(ids.insert(child.id).second) << child.id;
                    ++spans;
                }
                continue;
            }
            if (item.id == separator_id) continue;
            EXPECT_NE(item.key, nullptr);
            EXPECT_TRUE(ids.insert(item.id).second) << item.id;
        }
    }
    EXPECT_EQ(spans, 12 + 15 + 3);
    EXPECT_EQ(ids.count(menu_id::cloud_first + 11), 1u);
    EXPECT_EQ(ids.count(menu_id::sst_first + 14), 1u);
    EXPECT_EQ(ids.count(menu_id::file_reset_database), 0u);  // only added while Ctrl is held
}

TEST(menu_model, every_accelerator_names_a_command_of_the_bar_or_a_pane_switch) {
    std::set<int> ids{menu_id::next_pane, menu_id::previous_pane};
    for (const auto& popup : menu_bar_definition())
        for (const auto& item : popup.items)
            ids.insert(item.id);
    for (const auto& a : accelerator_table())
        EXPECT_EQ(ids.count(a.command), 1u) << a.command;
    EXPECT_EQ(accelerator_table().size(), 16u);
}

TEST(menu_model, toolkit_ids_are_in_the_toolkits_range_and_map_back) {
    std::set<int> commands{menu_id::file_reset_database, menu_id::next_pane, menu_id::previous_pane};
    for (const auto& popup : menu_bar_definition())
        for (const auto& item : popup.items) {
            if (item.id != separator_id) commands.insert(item.id);
            for (const auto& child : item.children)
                commands.insert(child.id);
        }
    std::set<int> ids;
    for (int c : commands) {
        const int id = toolkit_id(c);
        EXPECT_GE(id, 0) << c;
        EXPECT_LT(id, 0x7FFF) << c;
        EXPECT_EQ(command_of_toolkit_id(id), c);
        EXPECT_TRUE(ids.insert(id).second) << c;
    }
}

struct file_row {
    bool ctrl, kiosk;
    bool export_enabled, others_enabled;
};

// Every opening of the File popup names its first item and adds or removes Reset Database by Ctrl as it is
// now, whatever popup opened before and with whatever Ctrl: the item reads the command that choosing it runs.
TEST(menu_model, file_menu_by_ctrl_and_kiosk) {
    const file_row rows[] = {
        {false, false, true, true},
        {true, false, true, true},
        {false, true, false, false},
        {true, true, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "ctrl " << r.ctrl << " kiosk " << r.kiosk);
        menu_state s;
        s.ctrl = r.ctrl;
        s.kiosk = r.kiosk;
        s.export_text = "Export Settings...";
        const auto c = menu_open_rules(menu_popup::file, s);
        EXPECT_EQ(c.ctrl_variant, r.ctrl);
        EXPECT_EQ(c.reset_database_present, r.ctrl);
        EXPECT_EQ(c.find(menu_id::file_export)->text, r.ctrl ? "Kiosk Mode" : "Export Settings...");
        EXPECT_EQ(enabled(c, menu_id::file_export), r.export_enabled);
        EXPECT_EQ(c.find(menu_id::file_export)->checked, r.ctrl && r.kiosk) << "checked while kiosk is on";
        EXPECT_EQ(c.find(menu_id::file_export)->check_box, r.ctrl) << "a check box only as the kiosk switch";
        for (int id : {menu_id::file_reset_database, menu_id::file_import, menu_id::file_capture,
                       menu_id::file_prefs, menu_id::file_exit})
            EXPECT_EQ(enabled(c, id), r.others_enabled) << id;
    }
}

TEST(menu_model, options_menu_lists_greyed_in_kiosk_mode_but_daylight_stays) {
    for (bool kiosk : {false, true}) {
        menu_state s;
        s.kiosk = kiosk;
        const auto c = menu_open_rules(menu_popup::options, s);
        EXPECT_EQ(enabled(c, menu_id::opt_location_list), !kiosk);
        EXPECT_EQ(enabled(c, menu_id::opt_webcam_list), !kiosk);
        EXPECT_EQ(enabled(c, menu_id::opt_favorites_list), !kiosk);
        EXPECT_TRUE(enabled(c, menu_id::opt_daylight));
    }
}

// One animation span of the options menu: the layer switch and frame count it follows, and its items.
struct span_kind {
    const char* name;
    bool menu_state::*shown;
    int menu_state::*frames;
    int first_id;
    int items;
};
constexpr span_kind cloud_span{"clouds", &menu_state::show_clouds, &menu_state::cloud_frames,
                               menu_id::cloud_first, 12};
constexpr span_kind sst_span{"sst", &menu_state::show_sst, &menu_state::sst_frames, menu_id::sst_first, 15};

struct span_row {
    const span_kind* span;
    bool shown;
    int frames;
    int checked_index;  // -1: none; -2: the marks are left alone
};

TEST(menu_model, animation_spans_checked_by_frame_count_and_left_alone_while_hidden) {
    const span_row rows[] = {
        {&cloud_span, true, 40, 11}, {&cloud_span, true, 1, 0},    {&cloud_span, true, 5, 4},
        {&cloud_span, true, 7, -1},  {&cloud_span, false, 40, -2}, {&sst_span, true, 46, 14},
        {&sst_span, true, 27, 9},    {&sst_span, true, 5, -1},     {&sst_span, false, 46, -2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.span->name << " " << r.shown << " " << r.frames);
        menu_state s;
        s.*(r.span->shown) = r.shown;
        s.*(r.span->frames) = r.frames;
        const auto c = menu_open_rules(menu_popup::options, s);
        for (int i = 0; i < r.span->items; ++i) {
            const auto* item = c.find(r.span->first_id + i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->enabled, r.shown);
            if (r.checked_index == -2)
                EXPECT_FALSE(item->checked.has_value());
            else
                EXPECT_EQ(item->checked, i == r.checked_index);
        }
    }
}

TEST(menu_model, map_style_marks_one_of_three) {
    for (int style = 0; style < 3; ++style) {
        menu_state s;
        s.map_style = style;
        const auto c = menu_open_rules(menu_popup::options, s);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.find(menu_id::map_style_first + i)->checked, i == style);
            EXPECT_TRUE(enabled(c, menu_id::map_style_first + i));
        }
    }
}

// The item that reads "Kiosk Mode" with Ctrl can carry the check mark; no other File item can.
TEST(menu_model, only_the_export_item_of_the_file_menu_can_be_checked) {
    for (const auto& item : menu_bar_definition()[0].items)
        EXPECT_EQ(item.checkable, item.id == menu_id::file_export) << item.id;
}

// Each Edit item is enabled only when the control with the focus can do what it names.
TEST(menu_model, edit_items_follow_what_the_focused_control_can_do) {
    const int items[] = {menu_id::edit_undo, menu_id::edit_cut, menu_id::edit_copy, menu_id::edit_paste};
    for (int can = 0; can < 16; ++can) {
        menu_state s;
        s.can_undo = can & 1;
        s.can_cut = can & 2;
        s.can_copy = can & 4;
        s.can_paste = can & 8;
        const auto c = menu_open_rules(menu_popup::edit, s);
        ASSERT_EQ(c.items.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(enabled(c, items[i]), (can >> i & 1) != 0) << can << " " << items[i];
    }
}

// A kiosk opens no web pages: its help pages are greyed as its other locked items are; About stays.
TEST(menu_model, help_pages_greyed_in_kiosk_mode) {
    for (bool kiosk : {false, true}) {
        SCOPED_TRACE(kiosk);
        menu_state s;
        s.kiosk = kiosk;
        const auto c = menu_open_rules(menu_popup::help, s);
        EXPECT_EQ(enabled(c, menu_id::help_help), !kiosk);
        EXPECT_EQ(enabled(c, menu_id::help_faq), !kiosk);
        EXPECT_EQ(c.find(menu_id::help_about), nullptr) << "About is never locked";
    }
}

TEST(menu_model, nested_and_system_popups_get_no_rules_but_remember_ctrl) {
    for (auto p : {menu_popup::nested, menu_popup::system}) {
        menu_state s;
        s.ctrl = true;
        s.kiosk = true;
        const auto c = menu_open_rules(p, s);
        EXPECT_TRUE(c.items.empty());
        EXPECT_FALSE(c.reset_database_present.has_value());
        EXPECT_TRUE(c.ctrl_variant);
    }
}

// Each key runs its own command: F1 the help, the letters with Ctrl the lists and Exit, F6 the panes.
TEST(menu_model, each_accelerator_runs_its_own_command) {
    struct keys {
        bool ctrl, shift, alt;
        int key, command;
        bool operator==(const keys&) const = default;
    };
    const keys expected[] = {
        {true, false, false, 'C', 57634},     {true, false, false, key_insert, 57634},
        {true, false, false, 'X', 57635},     {false, true, false, key_delete, 57635},
        {true, false, false, 'V', 57637},     {false, true, false, key_insert, 57637},
        {true, false, false, 'Z', 57643},     {false, false, true, key_backspace, 57643},
        {true, false, false, 'Q', 57665},     {true, false, false, 'D', 32792},
        {true, false, false, 'F', 32793},     {true, false, false, 'L', 32788},
        {true, false, false, 'W', 32787},     {false, false, false, key_f1, 32772},
        {false, false, false, key_f6, 57680}, {false, true, false, key_f6, 57681},
    };
    std::vector<keys> table;
    for (const auto& a : accelerator_table())
        table.push_back({a.ctrl, a.shift, a.alt, a.key, a.command});
    for (const keys& k : expected)
        EXPECT_EQ(std::count(table.begin(), table.end(), k), 1)
            << "ctrl " << k.ctrl << " shift " << k.shift << " alt " << k.alt << " key " << k.key << " runs "
            << k.command;
    EXPECT_EQ(table.size(), std::size(expected));
    EXPECT_EQ(menu_id::help_help, 32772);
}

// From a tool window the keys of the lists, help and Exit run the main window's commands; the editing keys
// stay with the window's text field, and the pane keys with the main window.
TEST(menu_model, the_tool_windows_take_every_key_of_the_main_window_but_the_editing_and_pane_keys) {
    std::set<int> commands;
    for (const auto& a : tool_window_accelerators())
        EXPECT_TRUE(commands.insert(a.command).second) << "one key each: " << a.command;
    const std::set<int> expected{menu_id::file_exit,          menu_id::opt_daylight,
                                 menu_id::opt_favorites_list, menu_id::opt_location_list,
                                 menu_id::opt_webcam_list,    menu_id::help_help};
    EXPECT_EQ(commands, expected);
    for (const auto& a : tool_window_accelerators()) {
        const auto same = [&](const accelerator_def& b) {
            return a.ctrl == b.ctrl && a.shift == b.shift && a.alt == b.alt && a.key == b.key &&
                   a.command == b.command;
        };
        EXPECT_EQ(std::count_if(accelerator_table().begin(), accelerator_table().end(), same), 1)
            << "the main window's own key for " << a.command;
    }
}

// The shortcut a menu item shows after its tab: the first key of its command in the main window's table;
// empty for a command without one.
std::string shortcut_of(int command) {
    for (const auto& a : accelerator_table()) {
        if (a.command != command) continue;
        std::string text =
            std::string(a.ctrl ? "Ctrl+" : "") + (a.shift ? "Shift+" : "") + (a.alt ? "Alt+" : "");
        switch (a.key) {
            case key_f1:
                return text + "F1";
            case key_f6:
                return text + "F6";
            case key_insert:
            case key_delete:
            case key_backspace:
                ADD_FAILURE() << "a menu item shows no such key first";
                return text;
            default:
                return text + static_cast<char>(a.key);
        }
    }
    return {};
}

// The sample server's menu texts end in a tab and the shortcut of the item's command, as the resource texts
// do, so that the menus show the keys that work; an item without a key shows none.
TEST(menu_model, the_sample_menu_texts_show_the_shortcut_of_their_command) {
    for (const auto& language : sample::ui_languages()) {
        const std::map<std::string, std::string> texts(language.texts.begin(), language.texts.end());
        for (const auto& popup : menu_bar_definition())
            for (const auto& item : popup.items) {
                if (!item.key || !item.children.empty()) continue;
                SCOPED_TRACE(language.code + " " + item.key);
                const std::string text = texts.at(item.key);
                const auto tab = text.find('\t');
                EXPECT_EQ(tab == std::string::npos ? std::string() : text.substr(tab + 1),
                          shortcut_of(item.id));
                EXPECT_NE(tab, 0u) << "a text before the shortcut";
                const std::string resource = item.resource_text;
                if (const auto own = resource.find('\t'); own != std::string::npos) {
                    EXPECT_EQ(resource.substr(own + 1), shortcut_of(item.id)) << "the resource text";
                }
            }
    }
}

}  // namespace
