#include "mv2_win/earth_frame.h"
#include "mv2_win/wx_text.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/accel.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/textentry.h>

#include "foundation/log.h"
#include "mv2_win/earth_app.h"
#include "mv2_win/earth_view.h"
#include "mv2_win/engine_link.h"
#include "mv2_win/main_window_keys.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/program_icons.h"
#include "mv2_win/screen_saver.h"
#include "mv2_win/window_placement.h"
#include "mv2_win/x11_keys.h"
#include "store/app_settings.h"
#include "store/local_store.h"
#include "store/ui_text.h"

wxString menu_text(const char* key, const char* resource_text) {
    if (!ui_texts_loaded() || !key) return wxString::FromUTF8(resource_text);
    const wxString text = ui_wx(key);
    // A key without a text leaves the item blank; the toolkit takes no empty label, so a blank one.
    return text.empty() ? wxString(" ") : text;
}

namespace {

CEarthFrame* the_frame = nullptr;

void append_items(wxMenu* menu, const std::vector<menu_item_def>& items, bool checkable) {
    for (const auto& item : items) {
        if (!item.children.empty()) {
            auto* sub = new wxMenu;
            append_items(sub, item.children, true);
            menu->AppendSubMenu(sub, wxString::FromUTF8(item.resource_text));
        } else if (item.id == separator_id) {
            menu->AppendSeparator();
        } else {
            // An item that only sometimes shows a check box gets one when a menu opening asks for it.
            menu->Append(toolkit_id(item.id), wxString::FromUTF8(item.resource_text), wxString(),
                         checkable ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
}

// The stored rectangle fitted onto its screen, with room for the window manager's frame once the window
// has one: a rectangle kept on a larger screen, or on one no longer there, comes back whole. Empty when
// none is stored.
wxRect stored_rect(wxTopLevelWindow* window) {
    rect r;
    if (!get_window_rect(main_window_id, r) || r.right <= r.left || r.bottom <= r.top) return wxRect();
    const wxRect saved(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return fitted_into(saved, own_area_on_screen(window, saved));
}

// The toolkit keeps an item's kind for its life: an item that gains or loses its check box is made anew in
// its place, with its text and state.
wxMenuItem* with_check_box(wxMenu* menu, wxMenuItem* item, bool check_box) {
    std::size_t position = 0;
    menu->FindChildItem(item->GetId(), &position);
    const int id = item->GetId();
    const wxString label = item->GetItemLabel();
    const bool enabled = item->IsEnabled();
    menu->Destroy(item);
    wxMenuItem* made =
        menu->Insert(position, id, label, wxString(), check_box ? wxITEM_CHECK : wxITEM_NORMAL);
    made->Enable(enabled);
    return made;
}

}  // namespace

CEarthFrame* main_frame() {
    return the_frame;
}

CEarthFrame::CEarthFrame(bool whole_screen, const wxSize& host_size) : full_screen_(whole_screen) {
    wxPoint position = wxDefaultPosition;
    wxSize size(1024, 768);
    long style = wxDEFAULT_FRAME_STYLE;
    if (full_screen_ && host_size != wxDefaultSize) {
        position = wxPoint(0, 0);
        size = host_size;
        style = wxBORDER_NONE | wxFRAME_NO_TASKBAR;
    } else if (full_screen_) {
        const wxRect screen = wxDisplay(0u).GetGeometry();
        position = screen.GetPosition();
        size = screen.GetSize();
        style = wxBORDER_NONE | wxSTAY_ON_TOP;
    } else if (const wxRect saved = stored_rect(this); !saved.IsEmpty()) {
        position = saved.GetPosition();
        size = saved.GetSize();
    }
    Create(nullptr, wxID_ANY, "Mirovanta", position, size, style);
    SetIcon(program_icon(small_program_icon));
    // The stored rectangle is the window's own, without a window manager's frame: the manager places the
    // window itself, not its frame, at the stored point.
    if (!full_screen_) {
        gtk_window_set_gravity(GTK_WINDOW(m_widget), GDK_GRAVITY_STATIC);
        // A window manager takes the place and size asked for before the window is shown as those of its
        // frame, or places the window by its own rules (the toolkit also shrinks the window by the frame it
        // learns of): asked again once the window is mapped, the manager puts the window itself there.
        g_signal_connect(m_widget, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer frame) {
                             auto* self = static_cast<CEarthFrame*>(frame);
                             if (!self->placed_) {
                                 self->placed_ = true;
                                 self->restore_window_rect();
                             }
                             return FALSE;
                         }),
                         this);
    }
    // The view, and with it the engine core and the layers, exists before the frame builds its menus.
    view_ = new CEarthView(this);
    the_frame = this;
    if (full_screen_) {
        SetCursor(wxCursor(wxCURSOR_BLANK));
    } else {
        SetMenuBar(make_menu_bar());
        // The File pop-up is shown, then sized, then reported open.
        g_signal_connect(GetMenuBar()->GetMenu(0)->m_menu, "show",
                         G_CALLBACK(+[](GtkWidget*, gpointer frame) {
                             static_cast<CEarthFrame*>(frame)->prepare_file_menu();
                         }),
                         this);
        SetAcceleratorTable(accelerator_table_of(accelerator_table()));
        if (ui_texts_loaded()) build_menus();
    }
    Bind(wxEVT_MENU_OPEN, &CEarthFrame::on_menu_open, this);
    Bind(wxEVT_MENU, &CEarthFrame::on_command, this);
    Bind(wxEVT_SIZE, &CEarthFrame::on_size, this);
    Bind(wxEVT_CLOSE_WINDOW, &CEarthFrame::on_close, this);
}

CEarthFrame::~CEarthFrame() {
    if (the_frame == this) the_frame = nullptr;
}

wxMenuBar* CEarthFrame::make_menu_bar() {
    auto* bar = new wxMenuBar;
    for (const auto& popup : menu_bar_definition()) {
        auto* menu = new wxMenu;
        append_items(menu, popup.items, false);
        bar->Append(menu, wxString::FromUTF8(popup.resource_text));
    }
    return bar;
}

void CEarthFrame::build_menus() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    const auto& def = menu_bar_definition();
    for (std::size_t p = 0; p < def.size(); ++p) {
        bar->SetMenuLabel(p, menu_text(def[p].key, def[p].resource_text));
        wxMenu* menu = bar->GetMenu(p);
        for (std::size_t i = 0; i < def[p].items.size(); ++i) {
            const auto& item = def[p].items[i];
            if (!item.children.empty()) {
                wxMenuItem* sub = menu->FindItemByPosition(i);
                if (sub) sub->SetItemLabel(menu_text(item.key, item.resource_text));
                for (const auto& child : item.children)
                    if (menu->FindItem(toolkit_id(child.id)))
                        menu->SetLabel(toolkit_id(child.id), menu_text(child.key, child.resource_text));
            } else if (item.id != separator_id && menu->FindItem(toolkit_id(item.id))) {
                menu->SetLabel(toolkit_id(item.id), menu_text(item.key, item.resource_text));
            }
        }
    }
    bar->Refresh();
}

menu_popup CEarthFrame::popup_kind(wxMenu* menu) const {
    wxMenuBar* bar = GetMenuBar();
    if (!bar || !menu) return menu_popup::system;
    if (menu == bar->GetMenu(0)) return menu_popup::file;
    if (menu == bar->GetMenu(1)) return menu_popup::edit;
    if (menu == bar->GetMenu(2)) return menu_popup::options;
    if (menu == bar->GetMenu(3)) return menu_popup::help;
    return menu->GetParent() ? menu_popup::nested : menu_popup::system;
}

wxTextEntry* focused_text_entry() {
    return dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
}

menu_state CEarthFrame::current_menu_state() const {
    menu_state state;
    state.ctrl = x11_key_is_down(key_code_control);
    state.kiosk = kiosk_mode;
    state.show_clouds = show_clouds;
    state.show_sst = show_sst;
    state.cloud_frames = cloud_frames;
    state.sst_frames = sst_frames;
    state.map_style = map_style;
    state.export_text = menu_text("menu:file:export", "Export Settings...").utf8_string();
    if (const wxTextEntry* entry = focused_text_entry()) {
        state.can_undo = entry->CanUndo();
        state.can_cut = entry->CanCut();
        state.can_copy = entry->CanCopy();
        state.can_paste = entry->CanPaste();
    }
    return state;
}

void CEarthFrame::on_menu_open(wxMenuEvent& event) {
    const menu_state state = current_menu_state();
    const menu_popup kind = popup_kind(event.GetMenu());
    const popup_changes changes = menu_open_rules(kind, state);
    ctrl_menu_variant_ = changes.ctrl_variant;
    if (kind != menu_popup::nested && kind != menu_popup::system) apply_changes(event.GetMenu(), changes);
    event.Skip();
}

void CEarthFrame::prepare_file_menu() {
    // The opening itself is told only once the toolkit has sized the pop-up: the items that depend on Ctrl
    // are put in place now, so that the pop-up is sized for them. The opening then finds nothing to add.
    if (wxMenuBar* bar = GetMenuBar())
        apply_changes(bar->GetMenu(0), menu_open_rules(menu_popup::file, current_menu_state()));
}

void CEarthFrame::apply_changes(wxMenu* menu, const popup_changes& changes) {
    if (changes.reset_database_present) {
        wxMenuItem* reset = menu->FindItem(toolkit_id(menu_id::file_reset_database));
        if (*changes.reset_database_present && !reset) {
            // After the first separator, before Preferences.
            std::size_t pos = 0;
            while (pos < menu->GetMenuItemCount() && !menu->FindItemByPosition(pos)->IsSeparator())
                ++pos;
            menu->Insert(pos + 1, toolkit_id(menu_id::file_reset_database), reset_database_text);
        } else if (!*changes.reset_database_present && reset) {
            menu->Destroy(reset);
        }
    }
    for (const auto& c : changes.items) {
        wxMenuItem* item = menu->FindItem(toolkit_id(c.id));
        if (!item) continue;
        if (c.check_box && item->IsCheckable() != *c.check_box)
            item = with_check_box(menu, item, *c.check_box);
        if (c.text) item->SetItemLabel(text_to_wx(*c.text));
        if (c.enabled) item->Enable(*c.enabled);
        if (c.checked && item->IsCheckable()) item->Check(*c.checked);
    }
}

void CEarthFrame::on_command(wxCommandEvent& event) {
    run_menu_command(command_of_toolkit_id(event.GetId()), ctrl_menu_variant_);
}

void CEarthFrame::on_size(wxSizeEvent& event) {
    if (!full_screen_ && !full_screen_is_on()) main_window_maximized_ = IsMaximized();
    event.Skip();
}

wxRect CEarthFrame::own_rect() const {
    // The toolkit's rectangle of a frame takes in the window manager's frame around it.
    GdkWindow* window = m_widget ? gtk_widget_get_window(m_widget) : nullptr;
    if (!window) return GetRect();
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

void CEarthFrame::save_window_rect() {
    if (full_screen_ || main_window_maximized_ || IsMaximized() || IsIconized() || IsFullScreen()) return;
    const wxRect r = own_rect();
    set_window_rect(main_window_id, rect(r.x, r.y, r.x + r.width, r.y + r.height));
}

void CEarthFrame::restore_window_rect() {
    const wxRect saved = stored_rect(this);
    if (saved.IsEmpty()) return;
    gtk_window_move(GTK_WINDOW(m_widget), saved.x, saved.y);
    gtk_window_resize(GTK_WINDOW(m_widget), saved.width, saved.height);
    Refresh();
}

void CEarthFrame::show_full_screen(bool on) {
    // A window manager that knows full screens places the window itself; without one the menu bar goes and
    // the window is laid over the primary screen by hand.
    GdkScreen* screen = gdk_screen_get_default();
    const bool managed = screen && GDK_IS_X11_SCREEN(screen) &&
                         gdk_x11_screen_supports_net_wm_hint(
                             screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
    if (managed) {
        ShowFullScreen(on, wxFULLSCREEN_ALL);
    } else {
        if (wxMenuBar* bar = GetMenuBar()) bar->Show(!on);
        if (on) SetSize(wxDisplay(0u).GetGeometry());
    }
    if (on) {
        Raise();
        if (view_) view_->SetFocus();
    }
}

void CEarthFrame::SetTitle(const wxString& title) {
    if (full_screen_is_on()) return;
    wxFrame::SetTitle(title);
}

bool CEarthFrame::TryBefore(wxEvent& event) {
    if (full_screen_event_filter(event, filter_window::frame)) return true;
    return wxFrame::TryBefore(event);
}

void CEarthFrame::on_close(wxCloseEvent& event) {
    // Kiosk mode locks Exit on every path, the close box included; a forced close still ends the program.
    if (kiosk_mode && event.CanVeto()) {
        log_line("close refused in kiosk mode");
        event.Veto();
        return;
    }
    // A frame closed while it covers the screen keeps the place it had before.
    if (!full_screen_is_on()) save_window_rect();
    log_line("main window closed");
    if (auto* app = dynamic_cast<CEarthApp*>(wxTheApp)) app->close_tool_windows();
    event.Skip();
}
