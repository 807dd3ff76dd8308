// The main window's menu bar as data: command ids, text keys, resource texts and accelerators, and the rules
// that enable, grey, check and rename items each time a menu of the bar opens. Plain functions of the
// state, so that they are tested without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace menu_id {
constexpr int file_export = 32795;
constexpr int file_import = 32796;
constexpr int file_capture = 32809;
constexpr int file_prefs = 32771;
constexpr int file_exit = 57665;
constexpr int file_reset_database = 32794;
constexpr int edit_undo = 57643;
constexpr int edit_cut = 57635;
constexpr int edit_copy = 57634;
constexpr int edit_paste = 57637;
constexpr int opt_location_list = 32788;
constexpr int opt_webcam_list = 32787;
constexpr int opt_favorites_list = 32793;
constexpr int opt_daylight = 32792;
constexpr int help_help = 32772;
constexpr int help_faq = 32773;
constexpr int help_updates = 32774;
constexpr int help_about = 57664;
constexpr int cloud_first = 32797;      // twelve spans, 32797 to 32808
constexpr int sst_first = 32840;        // fifteen spans, 32840 to 32854
constexpr int map_style_first = 32830;  // three styles, 32830 to 32832
constexpr int next_pane = 57680;
constexpr int previous_pane = 57681;
}  // namespace menu_id

constexpr int separator_id = 0;
constexpr const char* reset_database_text = "Reset Database";
constexpr const char* kiosk_mode_text = "Kiosk Mode";

// One item of a popup: a command, a separator (id 0) or, for the Options menu, a nested popup.
struct menu_item_def {
    int id = separator_id;
    const char* key = nullptr;            // the UI text key; null for separators
    const char* resource_text = nullptr;  // shown until UI texts are loaded
    std::vector<menu_item_def> children;  // non-empty for a nested popup
    bool checkable = false;               // the item can show a check mark
};

struct menu_popup_def {
    const char* key;
    const char* resource_text;
    std::vector<menu_item_def> items;
};

// The four popups of the bar, in bar order: File, Edit, Options, Help.
const std::vector<menu_popup_def>& menu_bar_definition();

// Frame counts of the animation-span items in menu order.
const std::vector<int>& cloud_span_frames();
const std::vector<int>& sst_span_frames();

struct accelerator_def {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    int key = 0;  // an ASCII letter, or one of the key_* codes below
    int command = 0;
};
constexpr int key_insert = 0x100;
constexpr int key_delete = 0x101;
constexpr int key_backspace = 0x102;
constexpr int key_f1 = 0x110;
constexpr int key_f6 = 0x115;

const std::vector<accelerator_def>& accelerator_table();

enum class menu_popup { file, edit, options, help, nested, system };

// What the rules read when a popup opens.
struct menu_state {
    bool ctrl = false;  // Control is down now
    bool kiosk = false;
    bool show_clouds = false;
    bool show_sst = false;
    int cloud_frames = 0;
    int sst_frames = 0;
    int map_style = 0;
    std::string export_text;  // the UI text of the Export item
    // What the control with the keyboard focus can do now.
    bool can_undo = false;
    bool can_cut = false;
    bool can_copy = false;
    bool can_paste = false;
};

// A change to one item; an absent field leaves that property as it was.
struct item_change {
    int id = 0;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<std::string> text;
    // Whether the item is a check item: the toolkit draws a check item's box even while it is unchecked,
    // so an item that reads a plain command is made a plain item.
    std::optional<bool> checkable;
    bool operator==(const item_change&) const = default;
};

struct popup_changes {
    // Control's state at this opening: the commands run their Ctrl variants by it until the next opening.
    bool ctrl_variant = false;
    // Whether "Reset Database" must be present; absent leaves it as it is. The File popup sets it, and the
    // Export item's text, at every opening: its items read the commands that Ctrl makes of them now,
    // whatever popup opened before.
    std::optional<bool> reset_database_present;
    std::vector<item_change> items;

    const item_change* find(int id) const;
};

popup_changes menu_open_rules(menu_popup popup, const menu_state& state);

// The toolkit takes item ids below 0x7FFF only: command ids (all 0x8000 and above) are moved down and back.
int toolkit_id(int command);
int command_of_toolkit_id(int id);
