#include "mv2_win/window_placement.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <optional>

#include "imaging/tool_bar.h"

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

// The rectangle keeps `gap` pixels from every shown one.
bool apart_from_all(const wxRect& r, const std::vector<wxRect>& shown, int gap) {
    wxRect grown = r;
    grown.Inflate(gap);
    return std::none_of(shown.begin(), shown.end(), [&](const wxRect& s) { return grown.Intersects(s); });
}

// From `from` to `to` by the step, `to` included; nothing when `to` lies before `from`.
std::vector<int> grid_positions(int from, int to, int step) {
    std::vector<int> at;
    for (int p = from; p < to; p += step)
        at.push_back(p);
    if (to >= from) at.push_back(to);
    return at;
}

long long centre_distance(const wxRect& a, const wxRect& b) {
    const long long dx = (a.x + a.width / 2) - (b.x + b.width / 2);
    const long long dy = (a.y + a.height / 2) - (b.y + b.height / 2);
    return dx * dx + dy * dy;
}

// The places of the size `gap` pixels beside each shown rectangle, level with it or with `start`, fitted into
// the area.
std::vector<wxRect> places_beside(const std::vector<wxRect>& shown, const wxRect& start, const wxRect& area,
                                  int gap) {
    const wxSize size = start.GetSize();
    std::vector<wxRect> places;
    const auto add = [&](int x, int y) { places.push_back(fitted_into(wxRect(wxPoint(x, y), size), area)); };
    for (const wxRect& s : shown) {
        for (const int y : {s.y, start.y}) {
            add(s.GetRight() + 1 + gap, y);
            add(s.x - gap - size.x, y);
        }
        for (const int x : {s.x, start.x}) {
            add(x, s.GetBottom() + 1 + gap);
            add(x, s.y - gap - size.y);
        }
    }
    return places;
}

// Every place of the size in the area on a grid of the step, the area's far edges included.
std::vector<wxRect> places_anywhere(const wxSize& size, const wxRect& area, int step) {
    std::vector<wxRect> places;
    for (const int y : grid_positions(area.y, area.y + area.height - size.y, step))
        for (const int x : grid_positions(area.x, area.x + area.width - size.x, step))
            places.emplace_back(wxPoint(x, y), size);
    return places;
}

// The place of least cost, the nearest to `start` among equals; none when no place has a cost.
template <class Cost>
std::optional<wxRect> cheapest(const std::vector<wxRect>& places, const wxRect& start, const Cost& cost) {
    std::optional<wxRect> best;
    long long best_cost = 0;
    for (const wxRect& r : places) {
        const std::optional<long long> c = cost(r);
        if (!c || (best && (*c > best_cost ||
                            (*c == best_cost && centre_distance(r, start) >= centre_distance(*best, start)))))
            continue;
        best = r;
        best_cost = *c;
    }
    return best;
}

// The top of a window that shows its title.
constexpr int title_height = 32;
// The bottom of a tool window, where its buttons stand inside its margin.
constexpr int button_row_height = 45, button_margin = 10;

}  // namespace

wxRect clear_of(const wxRect& alone, const std::vector<wxRect>& shown, const wxRect& area, int gap) {
    const wxRect start = fitted_into(alone, area);
    const auto free = [&](const wxRect& r) -> std::optional<long long> {
        if (area.Contains(r) && apart_from_all(r, shown, gap)) return 0;
        return std::nullopt;
    };
    if (free(start)) return start;
    if (const auto r = cheapest(places_beside(shown, start, area, gap), start, free)) return *r;
    std::vector<wxRect> anywhere = places_anywhere(start.GetSize(), area, std::max(gap, 4));
    if (const auto r = cheapest(anywhere, start, free)) return *r;
    // No room: a place that covers none of the shown windows' titles, so that each can still be seen, reached
    // and brought forward. Best one that covers little of each (a tenth at most) and none of the rows of
    // buttons along their bottoms; then one that covers little; then the least.
    const auto covered = [&](const wxRect& r) -> std::optional<long long> {
        constexpr long long over_buttons = 1LL << 40, over_much = 1LL << 41;
        long long cost = 0;
        for (const wxRect& s : shown) {
            if (r.Intersects(wxRect(s.x, s.y, s.width, title_height))) return std::nullopt;
            const wxRect common = r.Intersect(s);
            if (common.IsEmpty()) continue;
            const long long part = static_cast<long long>(common.width) * common.height;
            cost += part;
            if (part > static_cast<long long>(s.width) * s.height / 10) cost += over_much;
            if (r.Intersects(wxRect(s.x + button_margin, s.GetBottom() + 1 - button_row_height,
                                    s.width - 2 * button_margin, button_row_height)))
                cost += over_buttons;
        }
        return cost;
    };
    anywhere.push_back(start);
    if (const auto r = cheapest(anywhere, start, covered)) return *r;
    const wxRect& last = shown.empty() ? start : shown.back();
    return fitted_into(wxRect(last.GetPosition() + wxPoint(title_height, title_height), start.GetSize()),
                       area);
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

constexpr const char* tool_window_key = "mirovanta-tool-window";

// A window the main window owns (owned_by_main_window): a tool window or a picture window.
bool is_tool_window(const wxWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    return widget && g_object_get_data(G_OBJECT(widget), tool_window_key);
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

// The size the window had when it was last fitted; a move by the user is left alone. A window is fitted
// when it is shown, not when it comes back from being minimised: the window system then reports the frame
// where it kept it while hidden, off the screen, and the window would be pulled to the screen's edge.
struct fitted_size {
    int width = 0, height = 0;
    bool shown = false;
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

gboolean fit_on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* seen = static_cast<fitted_size*>(data);
    if (!seen->shown) fit_when_idle(widget);
    seen->shown = true;
    return FALSE;
}

void forget_shown(GtkWidget*, gpointer data) {
    static_cast<fitted_size*>(data)->shown = false;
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

// The window's frame on the screen: the window manager's frame around it once it is shown, else what the
// toolkit knows of it.
wxRect frame_on_screen(wxTopLevelWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!own || !gdk_window_is_visible(own)) return window->GetScreenRect();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(own, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

// What the window manager's frame adds to a shown window's size; nothing before it is shown.
wxSize frame_border(wxTopLevelWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!own || !gdk_window_is_visible(own)) return wxSize();
    const wxRect frame = frame_on_screen(window);
    return wxSize(frame.width - gdk_window_get_width(own), frame.height - gdk_window_get_height(own));
}

// The main window, which the tool windows stand on: the application's top window unless that is itself a
// dialog.
wxTopLevelWindow* main_window_other_than(wxTopLevelWindow* window) {
    auto* main = dynamic_cast<wxTopLevelWindow*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    if (!main || main == window || dynamic_cast<wxDialog*>(main) || !main->IsShown()) return nullptr;
    return main;
}

// The parts of the main window a window opened over it leaves in view: the strip of its frame above its
// client area, where its title and menu bar stand, and the tool bar of the globe view, which fills the client
// area.
std::vector<wxRect> controls_of_main_window(wxTopLevelWindow* main) {
    std::vector<wxRect> controls;
    const wxRect frame = frame_on_screen(main);
    const wxPoint client = main->ClientToScreen(wxPoint(0, 0));
    if (client.y > frame.y) controls.emplace_back(frame.x, frame.y, frame.width, client.y - frame.y);
    const wxSize view = main->GetClientSize();
    const rect bar = tool_bar_area(point(view.x, view.y));
    controls.emplace_back(client + wxPoint(bar.left, bar.top), wxSize(bar.size().x, bar.size().y));
    return controls;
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
    // The window system's active window first: one where no control takes the keyboard (the main window,
    // clicked on its title) leaves the focus with nothing, or with a control of the window left.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* window = dynamic_cast<wxTopLevelWindow*>(w);
            window && window->IsActive() && can_own(window))
            return window;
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
    // Left in the ordinary band, a tool window shown before would lie under this one for good: a click would
    // give it the keyboard but never bring it forward.
    if (window->HasFlag(wxSTAY_ON_TOP))
        for (wxWindow* w : wxTopLevelWindows)
            if (w != window && w->IsShown() && !w->IsBeingDeleted() && is_tool_window(w) &&
                !w->HasFlag(wxSTAY_ON_TOP))
                w->SetWindowStyleFlag(w->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    window->Show();
    window->Raise();
}

void owned_by_main_window(wxTopLevelWindow* window) {
    if (!window->GetHandle()) return;
    g_object_set_data(G_OBJECT(window->GetHandle()), tool_window_key, GINT_TO_POINTER(1));
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!main || main == window || !main->GetHandle()) return;
    gtk_window_set_transient_for(GTK_WINDOW(window->GetHandle()), GTK_WINDOW(main->GetHandle()));
}

namespace {

// The toolkit sizes a window it has not yet seen framed by the last frame it saw, which may be that of a
// dialog without a resizing border; once the window manager tells the window's own frame, the toolkit keeps
// the client area and the frame comes out larger or smaller than asked. The first time the frame differs
// from the one guessed, the window is set once more to the size asked. A user's resizing keeps the frame.
void keep_frame_size_once_framed(wxTopLevelWindow* window, wxSize size) {
    const wxSize guessed = window->GetSize() - window->GetClientSize();
    window->Bind(wxEVT_SIZE, [window, size, guessed, done = false](wxSizeEvent& event) mutable {
        event.Skip();
        if (done || window->IsMaximized() || window->IsFullScreen()) return;
        if (window->GetSize() - window->GetClientSize() == guessed) return;
        done = true;
        // After the toolkit is done with the frame it was told, which it sizes in this same turn.
        if (window->GetSize() != size) window->CallAfter([window, size] { window->SetSize(size); });
    });
}

}  // namespace

void place_on_screen(wxTopLevelWindow* window, const wxRect& wanted) {
    // The place is chosen for the size the window will have: never less than its least size.
    wxRect sized = wanted;
    const wxSize least = window->GetMinSize();
    sized.width = std::max(sized.width, least.x);
    sized.height = std::max(sized.height, least.y);
    const wxRect placed = fitted_into(sized, work_area_of(sized));
    window->SetSize(placed);
    keep_frame_size_once_framed(window, placed.GetSize());
}

void keep_on_screen(wxTopLevelWindow* window) {
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget || !GTK_IS_WINDOW(widget) || g_object_get_data(G_OBJECT(widget), fitted_key)) return;
    auto* seen = new fitted_size;
    g_object_set_data_full(G_OBJECT(widget), fitted_key, seen,
                           [](gpointer p) { delete static_cast<fitted_size*>(p); });
    g_signal_connect(widget, "map-event", G_CALLBACK(fit_on_map), seen);
    g_signal_connect(widget, "hide", G_CALLBACK(forget_shown), seen);
    g_signal_connect(widget, "configure-event", G_CALLBACK(fit_on_resize), seen);
}

void place_clear_of_shown_windows(wxTopLevelWindow* window) {
    // Apart by a little more than a frame's border, so that two frames never seem to be one.
    constexpr int gap = 8;
    wxTopLevelWindow* main = main_window_other_than(window);
    // The new window's frame will be as large as those of the windows already framed.
    wxSize border = window->GetSize() - window->GetClientSize();
    std::vector<wxRect> shown;
    if (main) shown = controls_of_main_window(main);
    for (wxWindow* w : wxTopLevelWindows) {
        auto* other = dynamic_cast<wxTopLevelWindow*>(w);
        if (!other || other == window || !other->IsShown() || other->IsBeingDeleted() ||
            other->HasExtraStyle(wxWS_EX_TRANSIENT))
            continue;
        const wxSize b = frame_border(other);
        border.Set(std::max(border.x, b.x), std::max(border.y, b.y));
        if (other != main) shown.push_back(frame_on_screen(other));
    }
    const wxSize size = window->GetClientSize() + border;
    const wxRect owner = main ? frame_on_screen(main) : wxDisplay(0u).GetClientArea();
    const wxRect area = work_area_of(owner);
    window->Move(clear_of(centred_on(owner, size, area), shown, area, gap).GetPosition());
}

void install_dialog_placement() {
    static dialog_placement_hook hook;
    static const bool registered = (hook.Register(), true);
    (void)registered;
}
