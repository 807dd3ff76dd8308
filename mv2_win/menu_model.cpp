/*
 * Builds the menu bar's description, the frame counts behind the animation-span items and the
 * accelerator table, each as a function-local static made on the first call. menu_open_rules turns
 * a menu_state snapshot into a popup_changes list for the popup that is opening. span_rules fills
 * in the span items by comparing each item's frame count with the current one.
 * tool_window_accelerators filters the main table. toolkit_id and command_of_toolkit_id shift
 * command ids by 0x8000 in opposite directions.
 */
#include "mv2_win/menu_model.h"

namespace {

// A command entry with no children; checkable keeps its default false.
menu_item_def item(int id, const char* key, const char* text) {
    return {id, key, text, {}};
}
// Default-constructed, so the id is separator_id (0) and the key is null.
menu_item_def separator() {
    return {};
}

// Item i gets id first + i, so the ids are consecutive; e.g. cloud_first 32797 with twelve keys
// gives 32797 to 32808. texts must hold at least as many entries as keys, because texts[i] is read
// for each key.
std::vector<menu_item_def> span_items(int first, const std::vector<const char*>& keys,
                                      const std::vector<const char*>& texts) {
    std::vector<menu_item_def> items;
    for (std::size_t i = 0; i < keys.size(); ++i)
        items.push_back(item(first + static_cast<int>(i), keys[i], texts[i]));
    return items;
}

}  // namespace

const std::vector<menu_popup_def>& menu_bar_definition() {
    // The lambda runs once, on the first call, and later calls return the same vector; C++ runs a
    // function-local static's initialiser only once, even with concurrent callers.
    static const std::vector<menu_popup_def> bar = [] {
        std::vector<menu_popup_def> b;
        b.push_back({"menu:file:title",
                     "&File",
                     // Checked while kiosk mode is on, when the item reads "Kiosk Mode".
                     {menu_item_def{menu_id::file_export, "menu:file:export", "Export Settings...", {}, true},
                      item(menu_id::file_import, "menu:file:import", "Import Settings..."),
                      item(menu_id::file_capture, "menu:file:capture", "Screen Capture..."), separator(),
                      item(menu_id::file_prefs, "menu:file:prefs", "Preferences..."), separator(),
                      item(menu_id::file_exit, "menu:file:quit", "E&xit")}});
        b.push_back({"menu:edit:title",
                     "&Edit",
                     {item(menu_id::edit_undo, "menu:edit:undo", "&Undo\tCtrl+Z"), separator(),
                      item(menu_id::edit_cut, "menu:edit:cut", "Cu&t\tCtrl+X"),
                      item(menu_id::edit_copy, "menu:edit:copy", "&Copy\tCtrl+C"),
                      item(menu_id::edit_paste, "menu:edit:paste", "&Paste\tCtrl+V")}});
        // A nested popup has id 0, the separator id, and is told apart by its non-empty children.
        menu_item_def clouds{
            0, "menu:opt:canim", "Cloud Animation",
            span_items(menu_id::cloud_first,
                       {"menu:cloud:now", "menu:cloud:3hr", "menu:cloud:6hr", "menu:cloud:9hr",
                        "menu:cloud:12hr", "menu:cloud:1day", "menu:cloud:1.5day", "menu:cloud:2day",
                        "menu:cloud:2.5day", "menu:cloud:3day", "menu:cloud:4day", "menu:cloud:5day"},
                       {"Current", "3 Hours", "6 Hours", "9 Hours", "12 Hours", "1 Day", "1 Day, 12 Hours",
                        "2 Days", "2 Days, 12 Hours", "3 Days", "4 Days", "5 Days"})};
        menu_item_def sst{
            0, "menu:opt:sstanim", "Sea Surface Temperature",
            span_items(
                menu_id::sst_first,
                {"menu:sst:cur", "menu:sst:2wk", "menu:sst:3wk", "menu:sst:1mo", "menu:sst:2mo",
                 "menu:sst:3mo", "menu:sst:4mo", "menu:sst:5mo", "menu:sst:6mo", "menu:sst:7mo",
                 "menu:sst:8mo", "menu:sst:9mo", "menu:sst:10mo", "menu:sst:11mo", "menu:sst:1yr"},
                {"Current", "2 Weeks", "3 Weeks", "1 Month", "2 Months", "3 Months", "4 Months", "5 Months",
                 "6 Months", "7 Months", "8 Months", "9 Months", "10 Months", "11 Months", "1 Year"})};
        // Style index i gets id map_style_first + i, which is the id menu_open_rules checks when
        // map_style equals i.
        menu_item_def styles{
            0, "menu:opt:mapstyle", "Map Style",
            span_items(menu_id::map_style_first, {"menu:maps:mvstd", "menu:maps:mvt", "menu:maps:mvtb"},
                       {"Mirovanta Standard", "Blue Marble Topo", "Blue Marble Topo+Bathymetry"})};
        b.push_back({"menu:opt:title",
                     "&Options",
                     {clouds, sst, styles, separator(),
                      item(menu_id::opt_location_list, "menu:opt:llist", "&Location List\tCtrl+L"),
                      item(menu_id::opt_webcam_list, "menu:opt:wlist", "&Webcam List\tCtrl+W"),
                      item(menu_id::opt_favorites_list, "menu:opt:flist", "&Favorites List\tCtrl+F"),
                      item(menu_id::opt_daylight, "menu:opt:twind", "&Daylight Animation\tCtrl+D")}});
        b.push_back({"menu:help:title",
                     "&Help",
                     {item(menu_id::help_help, "menu:help:help", "Mirovanta &Help ...\tF1"),
                      item(menu_id::help_faq, "menu:help:faq", "Frequently Asked Questions..."),
                      item(menu_id::help_updates, "menu:help:vers", "Check For Updates..."), separator(),
                      item(menu_id::help_about, "menu:help:about", "&About Mirovanta...")}});
        return b;
    }();
    return bar;
}

// Entry i is the frame count of the cloud span item at index i in menu order; e.g. "1 Day" is
// index 5, so 8 frames. There are twelve entries, one per cloud item.
const std::vector<int>& cloud_span_frames() {
    static const std::vector<int> frames{1, 2, 3, 4, 5, 8, 12, 16, 20, 24, 32, 40};
    return frames;
}

// Fifteen entries, one per SST item; e.g. "1 Month" is index 3, so 4 frames.
const std::vector<int>& sst_span_frames() {
    static const std::vector<int> frames{1, 2, 3, 4, 8, 12, 16, 20, 24, 27, 31, 35, 38, 42, 46};
    return frames;
}

// The fields are ctrl, shift, alt, key and command. Ctrl+Insert copies, Shift+Delete cuts,
// Shift+Insert pastes, Alt+Backspace undoes, and Shift+F6 moves to the previous pane.
const std::vector<accelerator_def>& accelerator_table() {
    static const std::vector<accelerator_def> table{
        {true, false, false, 'C', menu_id::edit_copy},
        {true, false, false, key_insert, menu_id::edit_copy},
        {true, false, false, 'X', menu_id::edit_cut},
        {false, true, false, key_delete, menu_id::edit_cut},
        {true, false, false, 'V', menu_id::edit_paste},
        {false, true, false, key_insert, menu_id::edit_paste},
        {true, false, false, 'Z', menu_id::edit_undo},
        {false, false, true, key_backspace, menu_id::edit_undo},
        {true, false, false, 'Q', menu_id::file_exit},
        {true, false, false, 'D', menu_id::opt_daylight},
        {true, false, false, 'F', menu_id::opt_favorites_list},
        {true, false, false, 'L', menu_id::opt_location_list},
        {true, false, false, 'W', menu_id::opt_webcam_list},
        {false, false, false, key_f1, menu_id::help_help},
        {false, false, false, key_f6, menu_id::next_pane},
        {false, true, false, key_f6, menu_id::previous_pane},
    };
    return table;
}

// Leaves out the undo, cut, copy, paste and pane-switching entries, keeping Ctrl+Q, D, F, L, W and
// F1. It builds a new vector on every call.
std::vector<accelerator_def> tool_window_accelerators() {
    std::vector<accelerator_def> keys;
    for (const accelerator_def& a : accelerator_table())
        switch (a.command) {
            case menu_id::edit_undo:
            case menu_id::edit_cut:
            case menu_id::edit_copy:
            case menu_id::edit_paste:
            case menu_id::next_pane:
            case menu_id::previous_pane:
                break;
            default:
                keys.push_back(a);
        }
    return keys;
}

// Linear search that returns the first change with this id, or nullptr when there is none.
const item_change* popup_changes::find(int id) const {
    for (const auto& c : items)
        if (c.id == id) return &c;
    return nullptr;
}

namespace {

// Every span item's enabled value equals shown. checked is set only while the span is shown: true
// where the frame count equals current. If current matches no entry, nothing is checked; while
// hidden, the check marks stay as they were. Example: cloud_frames 8 checks item 32802.
void span_rules(popup_changes& out, int first, const std::vector<int>& frames, bool shown, int current) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        item_change c{first + static_cast<int>(i), shown, std::nullopt, std::nullopt};
        if (shown) c.checked = frames[i] == current;
        out.items.push_back(c);
    }
}

}  // namespace

popup_changes menu_open_rules(menu_popup popup, const menu_state& s) {
    popup_changes out;
    // Copied at every opening, whichever popup opens.
    out.ctrl_variant = s.ctrl;
    switch (popup) {
        case menu_popup::file: {
            // Reset Database is present only while Ctrl is held. Export is disabled only in kiosk
            // mode without Ctrl. With Ctrl it reads "Kiosk Mode", becomes checkable and is checked
            // while kiosk mode is on; without Ctrl it shows export_text as a plain item.
            out.reset_database_present = s.ctrl;
            // A check box only while the item is the kiosk switch: beside Export it would read as an option
            // that is off.
            out.items.push_back({menu_id::file_export, !(s.kiosk && !s.ctrl), s.ctrl && s.kiosk,
                                 s.ctrl ? std::string(kiosk_mode_text) : s.export_text, s.ctrl});
            // Reset Database is in this list as well, so in kiosk mode it is grey even when Ctrl
            // makes it present.
            for (int id : {menu_id::file_reset_database, menu_id::file_import, menu_id::file_capture,
                           menu_id::file_prefs, menu_id::file_exit})
                out.items.push_back({id, !s.kiosk, std::nullopt, std::nullopt});
            break;
        }
        case menu_popup::options:
            for (int id : {menu_id::opt_location_list, menu_id::opt_webcam_list, menu_id::opt_favorites_list})
                out.items.push_back({id, !s.kiosk, std::nullopt, std::nullopt});
            // Daylight Animation stays enabled, in kiosk mode too.
            out.items.push_back({menu_id::opt_daylight, true, std::nullopt, std::nullopt});
            span_rules(out, menu_id::cloud_first, cloud_span_frames(), s.show_clouds, s.cloud_frames);
            span_rules(out, menu_id::sst_first, sst_span_frames(), s.show_sst, s.sst_frames);
            // Only the style whose index equals map_style is checked; e.g. map_style 1 checks
            // 32831. A map_style outside 0 to 2 checks none.
            for (int i = 0; i < 3; ++i)
                out.items.push_back({menu_id::map_style_first + i, true, s.map_style == i, std::nullopt});
            break;
        case menu_popup::edit:
            // Each edit item is enabled by what the focused control can do at this opening.
            for (const auto& [id, can] :
                 {std::pair{menu_id::edit_undo, s.can_undo}, std::pair{menu_id::edit_cut, s.can_cut},
                  std::pair{menu_id::edit_copy, s.can_copy}, std::pair{menu_id::edit_paste, s.can_paste}})
                out.items.push_back({id, can, std::nullopt, std::nullopt});
            break;
        // Check For Updates and About get no change here.
        case menu_popup::help:
            // A kiosk opens no web pages.
            for (int id : {menu_id::help_help, menu_id::help_faq})
                out.items.push_back({id, !s.kiosk, std::nullopt, std::nullopt});
            break;
        // Nested and system popups get only ctrl_variant.
        default:
            break;
    }
    return out;
}

// Every command of the bar lies in 0x8000-0xFFFF (the program's own from 0x8000, the framework's from
// 0xE000); the toolkit takes ids up to 0x7FFE.
int toolkit_id(int command) {
    // e.g. file_export 32795 becomes 27, and edit_copy 57634 becomes 24866.
    return command - 0x8000;
}

// Undoes toolkit_id: toolkit id 27 gives back 32795.
int command_of_toolkit_id(int id) {
    return id + 0x8000;
}
