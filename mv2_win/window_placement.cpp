#include "mv2_win/window_placement.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>

// The X headers' macros come last, after everything that could use those names.
#include <gtk/gtk.h>

wxRect fitted_into(const wxRect& wanted, const wxRect& area) {
    wxRect r = wanted;
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    r.x = std::clamp(r.x, area.x, area.x + area.width - r.width);
    r.y = std::clamp(r.y, area.y, area.y + area.height - r.height);
    return r;
}

wxRect centred_on(const wxRect& owner, const wxSize& size, const wxRect& area) {
    const wxRect centred(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2, size.x,
                         size.y);
    return fitted_into(centred, area);
}

namespace {

// The work area of the screen that holds the rectangle's middle (the first screen when none does).
wxRect work_area_of(const wxRect& r) {
    const int index = wxDisplay::GetFromPoint(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    return wxDisplay(static_cast<unsigned>(std::max(index, 0))).GetClientArea();
}

// A window a dialog can stand on: shown, not going, and not a passing window such as the splash.
bool can_own(wxWindow* w) {
    return w && w->IsShownOnScreen() && !w->IsBeingDeleted() && !w->HasExtraStyle(wxWS_EX_TRANSIENT);
}

// A shown window of the program, other than this one, that stays above the others would cover one that
// does not.
bool another_window_stays_on_top(const wxWindow* window) {
    for (wxWindow* w : wxTopLevelWindows)
        if (w != window && w->IsShownOnScreen() && w->HasFlag(wxSTAY_ON_TOP)) return true;
    return false;
}

// The window the latest modal dialog stood on. Between two dialogs that answer one click (a notice, then
// the editor it announced) the keyboard is still on its way back to that window, and the toolkit names no
// active window.
wxWeakRef<wxWindow>& latest_owner() {
    static wxWeakRef<wxWindow> owner;
    return owner;
}

// The window's frame moved, and shrunk where it is larger, into the work area of its screen.
void fit_frame_into_work_area(GtkWindow* window) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window));
    if (!own) return;
    GdkRectangle frame{}, area{};
    gdk_window_get_frame_extents(own, &frame);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(own), own);
    if (!monitor) return;
    gdk_monitor_get_workarea(monitor, &area);
    const wxRect now(frame.x, frame.y, frame.width, frame.height);
    const wxRect fit = fitted_into(now, wxRect(area.x, area.y, area.width, area.height));
    if (fit == now) return;
    if (fit.GetSize() != now.GetSize())
        gtk_window_resize(window, fit.width - (frame.width - gdk_window_get_width(own)),
                          fit.height - (frame.height - gdk_window_get_height(own)));
    gtk_window_move(window, fit.x, fit.y);
}

// The size the window had when it was last fitted; a move by the user is left alone.
struct fitted_size {
    int width = 0, height = 0;
};

constexpr const char* fitted_key = "mirovanta-fitted-size";

// The fit waits until the toolkit has taken the window's new size in: a move asked for before would ask the
// window system for the old size again.
void fit_when_idle(GtkWidget* widget) {
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* w = static_cast<GtkWidget*>(data);
            if (gtk_widget_get_mapped(w)) fit_frame_into_work_area(GTK_WINDOW(w));
            g_object_unref(w);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(widget));
}

gboolean fit_on_map(GtkWidget* widget, GdkEvent*, gpointer) {
    fit_when_idle(widget);
    return FALSE;
}

gboolean fit_on_resize(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* seen = static_cast<fitted_size*>(data);
    if (event->width != seen->width || event->height != seen->height) {
        seen->width = event->width;
        seen->height = event->height;
        fit_when_idle(widget);
    }
    return FALSE;
}

void place_dialog(wxDialog* dialog) {
    wxWindow* owner = dialog->GetParentForModalDialog();
    latest_owner() = owner;
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        // The toolkit makes its message box only as it shows it, from this style; the window system places it
        // over its owner.
        if (another_window_stays_on_top(dialog))
            box->SetMessageDialogStyle(box->GetMessageDialogStyle() | wxSTAY_ON_TOP);
        return;
    }
    stay_on_top_with_the_others(dialog);
    // Centred on the window the toolkit makes it transient for, or on the screen without one. A dialog whose
    // size the window system decides is placed by it.
    const wxSize size = dialog->GetSize();
    if (size.x > 1 && size.y > 1) {
        const wxRect around = owner ? owner->GetScreenRect() : wxDisplay(0u).GetClientArea();
        dialog->Move(centred_on(around, size, work_area_of(around)).GetPosition());
    }
    // Whatever size it takes once the window system shows it (the toolkit's file dialog chooses its own).
    keep_on_screen(dialog);
}

class dialog_placement_hook : public wxModalDialogHook {
  protected:
    int Enter(wxDialog* dialog) override {
        place_dialog(dialog);
        return wxID_NONE;
    }
};

}  // namespace

wxWindow* dialog_owner() {
    if (wxWindow* active = wxGetTopLevelParent(wxGetActiveWindow()); can_own(active)) return active;
    if (wxWindow* latest = latest_owner().get(); can_own(latest)) return latest;
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return can_own(main) ? main : nullptr;
}

wxRect own_area_on_screen(wxTopLevelWindow* window, const wxRect& wanted) {
    const wxRect area = work_area_of(wanted);
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!own) return area;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    int x = 0, y = 0;
    gdk_window_get_origin(own, &x, &y);
    const int left = std::max(0, x - frame.x), top = std::max(0, y - frame.y);
    const int right = std::max(0, frame.x + frame.width - x - gdk_window_get_width(own));
    const int bottom = std::max(0, frame.y + frame.height - y - gdk_window_get_height(own));
    return wxRect(area.x + left, area.y + top, std::max(1, area.width - left - right),
                  std::max(1, area.height - top - bottom));
}

void stay_on_top_with_the_others(wxTopLevelWindow* window) {
    if (another_window_stays_on_top(window) && !window->HasFlag(wxSTAY_ON_TOP))
        window->SetWindowStyleFlag(window->GetWindowStyleFlag() | wxSTAY_ON_TOP);
}

void show_in_front(wxTopLevelWindow* window) {
    stay_on_top_with_the_others(window);
    window->Show();
    window->Raise();
}

void owned_by_main_window(wxTopLevelWindow* window) {
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!main || main == window || !window->GetHandle() || !main->GetHandle()) return;
    gtk_window_set_transient_for(GTK_WINDOW(window->GetHandle()), GTK_WINDOW(main->GetHandle()));
}

void place_on_screen(wxTopLevelWindow* window, const wxRect& wanted) {
    // The place is chosen for the size the window will have: never less than its least size.
    wxRect sized = wanted;
    const wxSize least = window->GetMinSize();
    sized.width = std::max(sized.width, least.x);
    sized.height = std::max(sized.height, least.y);
    window->SetSize(fitted_into(sized, work_area_of(sized)));
}

void keep_on_screen(wxTopLevelWindow* window) {
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget || !GTK_IS_WINDOW(widget) || g_object_get_data(G_OBJECT(widget), fitted_key)) return;
    auto* seen = new fitted_size;
    g_object_set_data_full(G_OBJECT(widget), fitted_key, seen,
                           [](gpointer p) { delete static_cast<fitted_size*>(p); });
    g_signal_connect(widget, "map-event", G_CALLBACK(fit_on_map), nullptr);
    g_signal_connect(widget, "configure-event", G_CALLBACK(fit_on_resize), seen);
}

void install_dialog_placement() {
    static dialog_placement_hook hook;
    static const bool registered = (hook.Register(), true);
    (void)registered;
}
