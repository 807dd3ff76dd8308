#include "mv2_win/x11_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>

#include <cstdlib>
#include <vector>

namespace {

// The one host this process draws in, seen by the X error filter and the toolkit's event filter.
struct host_link {
    Display* watch = nullptr;
    Window host = 0;
    Window embedded = 0;
    bool gone = false;
};
host_link* current_host = nullptr;
// Once a host's window is gone, the toolkit's late requests on the windows it took along fail until the
// process ends: those failures are expected and never fatal.
bool a_host_went_away = false;

Window screen_save_target = 0;
Atom screen_save_atom = 0;
std::function<void()> screen_save_handler;

XErrorHandler previous_error_handler = nullptr;
bool error_filter_installed = false;

// The host's destruction is queued on the watch connection before any error it causes on another
// connection: one round trip there tells whether the host is gone.
bool host_destroyed_now(host_link& h) {
    if (h.gone) return true;
    XSync(h.watch, False);
    XEvent ev;
    while (XCheckTypedWindowEvent(h.watch, h.host, DestroyNotify, &ev))
        h.gone = true;
    a_host_went_away = a_host_went_away || h.gone;
    return h.gone;
}

// Errors about a host that went away are expected and end the run cleanly; every other error goes to the
// handler the toolkit installed.
int filter_x_error(Display* d, XErrorEvent* e) {
    if (a_host_went_away) return 0;
    if (current_host) {
        if (d == current_host->watch) return 0;
        if (host_destroyed_now(*current_host)) return 0;
    }
    return previous_error_handler ? previous_error_handler(d, e) : 0;
}

void install_error_filter() {
    if (error_filter_installed) return;
    error_filter_installed = true;
    previous_error_handler = XSetErrorHandler(filter_x_error);
}

GdkFilterReturn filter_toolkit_event(GdkXEvent* native, GdkEvent*, gpointer) {
    const XEvent* x = static_cast<XEvent*>(native);
    if (current_host && x->type == DestroyNotify &&
        (x->xdestroywindow.window == current_host->embedded ||
         x->xdestroywindow.window == current_host->host)) {
        // The toolkit must not tear its window down under the application: the application closes it.
        current_host->gone = true;
        a_host_went_away = true;
        return GDK_FILTER_REMOVE;
    }
    if (screen_save_target && x->type == ClientMessage && x->xclient.window == screen_save_target &&
        x->xclient.message_type == screen_save_atom) {
        if (screen_save_handler && wxTheApp) wxTheApp->CallAfter(screen_save_handler);
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

bool toolkit_filter_installed = false;
void install_toolkit_filter() {
    if (toolkit_filter_installed) return;
    toolkit_filter_installed = true;
    gdk_window_add_filter(nullptr, filter_toolkit_event, nullptr);
}

Display* toolkit_display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

Window toolkit_window(wxTopLevelWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (!widget) return 0;
    gtk_widget_realize(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    return gdk_window && GDK_IS_X11_WINDOW(gdk_window) ? GDK_WINDOW_XID(gdk_window) : 0;
}

// The window's attributes read on a private connection; false when the id names no window there.
bool read_attributes(Display* d, Window w, XWindowAttributes& a) {
    if (w == 0) return false;
    install_error_filter();
    host_link probe{d, 0, 0, false};
    host_link* saved = current_host;
    current_host = &probe;  // errors on this connection are swallowed by the filter
    // A window that cannot be drawn in (input only) is no place for a picture either.
    const bool ok = XGetWindowAttributes(d, w, &a) != 0 && a.c_class == InputOutput;
    XSync(d, False);
    current_host = saved;
    return ok;
}

}  // namespace

struct host_window::state {
    host_link link;
};

std::unique_ptr<host_window> host_window::open(unsigned long id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    XWindowAttributes a;
    if (!read_attributes(d, static_cast<Window>(id), a)) {
        XCloseDisplay(d);
        return nullptr;
    }
    std::unique_ptr<host_window> h(new host_window);
    h->state_ = std::make_unique<state>();
    h->state_->link = host_link{d, static_cast<Window>(id), 0, false};
    h->id_ = id;
    h->geometry_ = {a.width, a.height};
    XSelectInput(d, static_cast<Window>(id), StructureNotifyMask);
    XFlush(d);
    current_host = &h->state_->link;
    return h;
}

host_window::~host_window() {
    if (!state_) return;
    if (current_host == &state_->link) current_host = nullptr;
    XCloseDisplay(state_->link.watch);
}

bool host_window::embed(wxTopLevelWindow& window) {
    Display* d = toolkit_display();
    const Window w = toolkit_window(window);
    if (!d || !w) return false;
    install_error_filter();
    install_toolkit_filter();
    state_->link.embedded = w;
    // From here on the host may destroy its window (and ours with it) at any moment, while the toolkit still
    // has drawing requests on their way: the failures those requests earn are expected and must not end the
    // process. A toolkit error trap held to the end of the run takes every such failure, whenever it
    // arrives.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XReparentWindow(d, w, static_cast<Window>(id_), 0, 0);
    XResizeWindow(d, w, static_cast<unsigned>(geometry_.width), static_cast<unsigned>(geometry_.height));
    XSync(d, False);
    return !gone();
}

bool host_window::poll(const std::function<void(host_geometry)>& on_resize) {
    host_link& h = state_->link;
    while (!h.gone && XPending(h.watch) > 0) {
        XEvent ev;
        XNextEvent(h.watch, &ev);
        if (ev.xany.window != h.host) continue;
        if (ev.type == DestroyNotify) {
            h.gone = true;
            a_host_went_away = true;
        } else if (ev.type == ConfigureNotify) {
            const host_geometry g{ev.xconfigure.width, ev.xconfigure.height};
            if (g.width != geometry_.width || g.height != geometry_.height) {
                geometry_ = g;
                if (on_resize) on_resize(g);
            }
        }
    }
    return !h.gone;
}

bool host_window::gone() const {
    return state_->link.gone;
}

void listen_for_screen_save_message(wxTopLevelWindow& window, std::function<void()> on_message) {
    Display* d = toolkit_display();
    const Window w = toolkit_window(window);
    if (!d || !w) return;
    install_toolkit_filter();
    screen_save_atom = XInternAtom(d, screen_save_message_name, False);
    screen_save_target = w;
    screen_save_handler = std::move(on_message);
}

void stop_listening_for_screen_save_message() {
    screen_save_target = 0;
    screen_save_handler = nullptr;
}

namespace {

bool is_application_window(Display* d, Window w) {
    // The toolkit's hidden client-leader window carries the program's class too, but takes no input.
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.c_class != InputOutput) return false;
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    const auto same = [](const char* name) {
        if (!name) return false;
        const std::string s = name;
        return s == "mirovanta" || s == "Mirovanta";
    };
    const bool ours = same(hint.res_name) || same(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
}

// Top-level windows are the root's children or, under a window manager, the children of its frames.
void collect_application_windows(Display* d, Window w, int depth, std::vector<Window>& found) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root_return, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        if (is_application_window(d, children[i]))
            found.push_back(children[i]);
        else if (depth < 2)
            collect_application_windows(d, children[i], depth + 1, found);
    }
    if (children) XFree(children);
}

}  // namespace

int send_screen_save_message() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    const Atom atom = XInternAtom(d, screen_save_message_name, False);
    std::vector<Window> windows;
    collect_application_windows(d, DefaultRootWindow(d), 0, windows);
    for (Window w : windows) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = atom;
        ev.xclient.format = 32;
        XSendEvent(d, w, False, NoEventMask, &ev);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return static_cast<int>(windows.size());
}
