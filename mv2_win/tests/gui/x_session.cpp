/*
 * Runs a program under test on a private virtual X server, then watches and drives it from the
 * test. An x_server starts the server and opens the test's connection to it. A temp_home gives the
 * program its own home, data, config, cache and desktop folders, and may carry a program_clock. An
 * app_process spawns the program with an environment that points at that server and home, sends
 * its output to a file in the home, and reaps it when it ends. A window_manager runs a window
 * manager on the same server and waits until that manager frames windows. The free functions work
 * on the test's Display: they find windows by title, read the properties a window manager
 * publishes, fake keys and pointer moves through XTest, wait for windows to appear or settle, and
 * grab the screen.
 */
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "foundation/julian.h"

// The test's own environment. The server gets it as it stands, and each program gets a copy with
// some entries replaced.
extern char** environ;

namespace gui_test {

namespace fs = std::filesystem;

// Polls every 20 ms and returns true as soon as the condition holds. The condition is always
// checked at least once, so a zero limit still tries it a single time, and it can be checked once
// more after the deadline passes before false comes back.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

// Returns the child's pid, or -1 if it could not be spawned. The child gets env as its whole
// environment, with nothing inherited beyond it. When output is given, stdout opens that file
// (created 0600 and truncated), and stderr is duplicated from it, so both streams land in the one
// file in the order they are written.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& output, const std::string& working_dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty working_dir leaves the child in the test's current directory.
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp needs both lists to end in a null pointer. The pointers borrow the strings in
    // argv and env, which outlive the call.
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

// Returns the value of the first entry that starts with "name=". A name present with no value
// gives an empty string, which is not the same as no entry at all.
std::optional<std::string> get_env(const std::vector<std::string>& env, const std::string& name) {
    const std::string prefix = name + "=";
    for (const auto& e : env)
        if (e.rfind(prefix, 0) == 0) return e.substr(prefix.size());
    return std::nullopt;
}

void set_env(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    // Removes every entry under the name before appending, so the list never holds a name twice
    // and the new value is the one the child sees.
    std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    env.push_back(prefix + value);
}

// Adds to a list the environment keeps under one name, parted by `separator`.
void add_to_env(std::vector<std::string>& env, const std::string& name, const std::string& item,
                char separator) {
    const auto before = get_env(env, name);
    // An absent or empty list becomes just the item. With LD_PRELOAD already set to "a.so", adding
    // "b.so" gives "a.so:b.so".
    set_env(env, name, before && !before->empty() ? *before + separator + item : item);
}

// The preload that gives the program the clock's time. Only the calendar clock is moved: the monotonic
// clock stays the machine's, which the toolkit's timers, poll time-outs and the X server's event times
// share with every other process of the test. The preload comes before the sanitizer runtime in the list
// of libraries, which that runtime would take for a wrong build.
void run_on_clock(std::vector<std::string>& env, const program_clock& clock) {
    // The start instant is taken at spawn time, so a program started later in a test begins later
    // on the same clock.
    const std::time_t now = clock.now();
    // The preload reads its start instant as a local time, in the zone the program inherits.
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "@%Y-%m-%d %H:%M:%S", &local);
    add_to_env(env, "LD_PRELOAD", faketime_library, ':');
    set_env(env, "FAKETIME", text);
    set_env(env, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
    add_to_env(env, "ASAN_OPTIONS", "verify_asan_link_order=0", ':');
}

}  // namespace

namespace {

// Xlib's handler as it was before this file installed its own, kept so that every error not
// tolerated is handed back to it.
XErrorHandler default_x_error_handler = nullptr;

// The program's windows come and go while a test looks at them: a window gone between two requests is no
// failure of the test. Every other error stops the test as Xlib would.
int tolerate_vanished_windows(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
    // Returning 0 from an error handler makes Xlib ignore the error.
    return default_x_error_handler ? default_x_error_handler(d, e) : 0;
}

}  // namespace

x_server::x_server(int width, int height) {
    // Installed once per process however many servers a test starts, so the saved handler is never
    // this function itself.
    if (!default_x_error_handler) default_x_error_handler = XSetErrorHandler(tolerate_vanished_windows);
    int fds[2];
    if (pipe(fds) != 0) return;
    // For example, 1024 by 768 gives the screen spec "1024x768x24".
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The server writes the display number it chose to the pipe once it accepts connections.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the write end stays open in the server. Its number is passed on the command line, and
    // the pipe is not close-on-exec, so the server inherits it.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Neither output stream is the test's: a server left behind by a killed test must not hold its pipe.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> argv{"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end before reading. If the server dies before it answers, the
    // read then sees end of file and does not block.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    std::string number;
    char c;
    // Reads the display number one byte at a time, up to the newline or end of file.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // With no number nothing is opened, and the server is still killed by the destructor because
    // pid_ is already set.
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

x_server::~x_server() {
    // The connection is closed before the server is told to stop, and waitpid then reaps the
    // server so it does not linger as a zombie.
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// Reads "YYYY-MM-DD HH:MM:SS" as UTC. Any text left over after the seconds, or any part that does
// not match, gives an empty result.
std::optional<std::time_t> parse_instant(const std::string& text) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts);
    if (!end || *end != '\0') return std::nullopt;
    return timegm(&parts);
}

// The inverse of parse_instant: the instant written as UTC in the same format.
std::string format_instant(std::time_t t) {
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

program_clock::program_clock(std::time_t instant)
    : instant_(instant), made_(std::chrono::steady_clock::now()) {}

// The starting instant plus the whole seconds that have passed on the monotonic clock since
// construction. The fraction is dropped, so a clock made at instant 1000 reads 1002 after 2.7 s.
std::time_t program_clock::now() const {
    const auto ran =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - made_);
    return instant_ + static_cast<std::time_t>(ran.count());
}

double program_clock::julian() const {
    const std::time_t t = now();
    std::tm utc{};
    gmtime_r(&t, &utc);
    // tm counts years from 1900 and months from 0, so both are shifted to calendar numbers before
    // julian_day gets them.
    return julian_day(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

temp_home::temp_home() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern lives in a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "mirovanta-gui-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    data_ = root_ + "/data";
    for (const auto& sub : {"home", "data", "config", "cache", "desktop"})
        fs::create_directories(root_ + "/" + sub);
}

temp_home::~temp_home() {
    std::error_code ec;
    // The error_code form of remove_all never throws, so a destructor that fails to delete leaves
    // the folder and carries on.
    fs::remove_all(root_, ec);
}

void temp_home::point_at_server(const std::string& base_url) {
    fs::create_directories(config() + "/Corvane");
    // Opened for appending, so repeated calls add sections to the file and never replace it. The
    // image prefix is the base URL followed directly by media/images/, so the base is expected to
    // end in a slash.
    std::ofstream(config() + "/Corvane/registry.ini", std::ios::app)
        << "[HKEY_CURRENT_USER\\Software\\Corvane\\Mirovanta]\n"
        << "server_base=" << base_url << "\n"
        << "image_prefix=" << base_url << "media/images/\n";
}

app_process::app_process(const x_server& x, const temp_home& home, const std::vector<std::string>& args,
                         const std::string& working_dir, const std::vector<std::string>& extra_env) {
    // The program under test always comes first in the argument list, ahead of the caller's
    // arguments.
    std::vector<std::string> argv{MIROVANTA_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    start(x, home, argv, working_dir, extra_env);
}

std::unique_ptr<app_process> app_process::other(const x_server& x, const temp_home& home,
                                                const std::vector<std::string>& argv,
                                                const std::vector<std::string>& extra_env,
                                                const std::string& working_dir) {
    // No executable is prepended here: argv[0] is the program that posix_spawnp looks up on PATH.
    std::unique_ptr<app_process> p(new app_process);
    p->start(x, home, argv, working_dir, extra_env);
    return p;
}

void app_process::start(const x_server& x, const temp_home& home, const std::vector<std::string>& argv,
                        const std::string& working_dir, const std::vector<std::string>& extra_env) {
    // The order sets precedence. The test's environment comes first, then the fixed display and
    // folder settings, then extra_env, which can override any of them. The clock settings come
    // last and append to LD_PRELOAD and ASAN_OPTIONS rather than replacing them.
    auto env = current_environment();
    set_env(env, "DISPLAY", x.name());
    set_env(env, "GDK_BACKEND", "x11");
    set_env(env, "HOME", home.root() + "/home");
    set_env(env, "XDG_DATA_HOME", home.data());
    set_env(env, "XDG_CONFIG_HOME", home.config());
    set_env(env, "XDG_CACHE_HOME", home.root() + "/cache");
    set_env(env, "XDG_DESKTOP_DIR", home.desktop());
    set_env(env, "NO_AT_BRIDGE", "1");
    for (const auto& e : extra_env) {
        const auto eq = e.find('=');
        // An entry without '=' sets that name to an empty value.
        set_env(env, e.substr(0, eq), eq == std::string::npos ? std::string() : e.substr(eq + 1));
    }
    if (home.clock()) run_on_clock(env, *home.clock());
    // Named after this object's address, so two live processes never share an output file.
    output_path_ = home.root() + "/output-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt";
    // A failed spawn leaves pid_ at -1, and running() and the destructor then do nothing.
    pid_ = spawn(argv, env, output_path_, working_dir);
}

namespace {

// The clock's preload keeps its shared state in two files named after the process that loaded it, and leaves
// them behind when that process ends. Called while the ended child is not yet reaped, so that no other
// process can have taken its pid and made files of the same names.
void remove_clock_state(int pid) {
    std::error_code ec;
    fs::remove("/dev/shm/faketime_shm_" + std::to_string(pid), ec);
    fs::remove("/dev/shm/sem.faketime_sem_" + std::to_string(pid), ec);
}

// The exit status once the child has ended, its clock state removed before it is reaped; empty while it runs.
std::optional<int> reap(int pid, bool block) {
    siginfo_t info{};
    // WNOWAIT reports the exit but leaves the child a zombie, so its pid cannot be reused while
    // its files are removed. The check on si_pid matters because WNOHANG returns success with
    // si_pid left at zero when the child is still running.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) != 0 ||
        info.si_pid != pid)
        return std::nullopt;
    remove_clock_state(pid);
    int st = 0;
    // The second wait collects the child for real.
    if (waitpid(pid, &st, 0) != pid) return std::nullopt;
    // A normal exit gives its code. A death by signal gives 128 plus the signal, so SIGKILL (9)
    // gives 137.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace

app_process::~app_process() {
    // Only a child that was never seen to end is killed, and it is reaped with a blocking wait so
    // none is left behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        reap(pid_, true);
    }
}

void app_process::signal(int number) {
    // The check reaps an ended child first, so a signal is never sent to a pid that may have been
    // reused.
    if (running()) kill(pid_, number);
}

bool app_process::running() {
    // Once status_ holds a value the answer is cached, and no more wait calls are made on a pid
    // that is already reaped.
    if (pid_ <= 0 || status_) return false;
    status_ = reap(pid_, false);
    return !status_;
}

std::optional<int> app_process::wait_exit(std::chrono::milliseconds limit) {
    // Empty if the limit ran out with the process still running.
    wait_until([&] { return !running(); }, limit);
    return status_;
}

std::string app_process::output() const {
    return read_file(output_path_);
}

std::string window_title(Display* d, Window w) {
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // Asks for up to 1024 32-bit units, which is 4096 bytes of UTF-8. When _NET_WM_NAME cannot be
    // read, it falls back to the older WM_NAME.
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    // Empty when the window has neither name.
    return title;
}

std::vector<int> window_icon_widths(Display* d, Window w) {
    const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<int> widths;
    if (XGetWindowProperty(d, w, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return widths;
    // Each icon is its width, its height, then width x height pixels; Xlib hands 32-bit items as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    // Walks the packed icon list. With a 16x16 icon followed by a 32x32 one, the items begin at 0
    // and then at 2 + 256 = 258, giving widths {16, 32}. The loop stops once fewer than two items
    // are left.
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = items[at], height = items[at + 1];
        widths.push_back(static_cast<int>(width));
        at += 2 + width * height;
    }
    XFree(data);
    return widths;
}

// Only direct children of the root count. IsViewable means the window and all its ancestors are
// mapped.
std::vector<Window> mapped_windows(Display* d) {
    std::vector<Window> shown;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
            shown.push_back(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

namespace {

bool managed(Display* d, Window w) {
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A zero-length read asks only for the property's type. A window manager sets WM_STATE on each
    // client window it manages, so a type other than None marks a managed window.
    XGetWindowProperty(d, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

// The program's window of the title that the top-level window is, or that a window manager's frame holds
// (the manager marks the windows it manages); a window embedded in another program's window is not one.
std::optional<Window> titled_within(Display* d, Window w, const std::string& title, bool top = true) {
    // The top-level window is matched by its title alone. Deeper windows must also carry WM_STATE.
    if ((top || managed(d, w)) && window_title(d, w) == title) return w;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(d, w, &root_return, &parent, &children, &count)) return found;
    // Depth first, and the search stops at the first match.
    for (unsigned i = 0; i < count && !found; ++i)
        found = titled_within(d, children[i], title, false);
    if (children) XFree(children);
    return found;
}

}  // namespace

// At most one window for each mapped top-level window, in the order the root window lists its
// children.
std::vector<Window> find_windows(Display* d, const std::string& title) {
    std::vector<Window> found;
    for (Window w : mapped_windows(d))
        if (auto titled = titled_within(d, w, title)) found.push_back(*titled);
    return found;
}

window_manager::window_manager(const x_server& x, const temp_home& home) {
    // Started with the same server and home as the program, so it shares the test's display and
    // folders.
    process_ = app_process::other(x, home, {"openbox", "--sm-disable"});
    Display* d = x.display();
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // The manager names its check window on the root window and on the check window itself once it has
    // taken the screen over.
    auto check_window = [&](Window on) -> std::optional<Window> {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::optional<Window> named;
        if (XGetWindowProperty(d, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1)
            named = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return named;
    };
    ready_ = wait_until([&] {
        // The sync makes sure the manager's latest property changes are seen before they are read.
        XSync(d, False);
        const auto named = check_window(DefaultRootWindow(d));
        if (!named) return false;
        // The named window may already be gone. Errors are silenced while it is read, and the sync
        // then delivers any error before the earlier handler is restored.
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const auto itself = check_window(*named);
        XSync(d, False);
        XSetErrorHandler(previous);
        // A stale name left on the root window will not name itself, so this only holds once the
        // running manager owns the screen.
        return itself == named;
    });
    // The manager names its check window before it has finished starting, and a request to map a window
    // made until then is lost: that window would wait unframed for good. Ready once it has framed a window of
    // its own, asked again every second.
    if (ready_) {
        const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        // Set a minute in the past so that the first poll maps the probe at once.
        auto asked = std::chrono::steady_clock::now() - std::chrono::minutes(1);
        ready_ = wait_until(
            [&] {
                // A window manager reparents a framed window, so frame_of returns something other
                // than the probe itself.
                if (frame_of(d, probe) != probe) return true;
                if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
                    XUnmapWindow(d, probe);
                    XMapWindow(d, probe);
                    XSync(d, False);
                    asked = std::chrono::steady_clock::now();
                }
                return false;
            },
            std::chrono::minutes(3));
        // Destroyed whether or not the manager ever framed it.
        XDestroyWindow(d, probe);
        XSync(d, False);
    }
}

window_manager::~window_manager() {
    process_->signal(SIGTERM);
    // Uses the default limit of wait_exit. A manager that does not stop in time is killed by its
    // app_process destructor.
    process_->wait_exit();
}

std::optional<Window> wait_window(Display* d, const std::string& title, std::chrono::milliseconds limit) {
    std::optional<Window> w;
    wait_until(
        [&] {
            auto all = find_windows(d, title);
            // The first match of the latest poll, in find_windows order.
            if (!all.empty()) w = all.front();
            return w.has_value();
        },
        limit);
    return w;
}

screen_rect window_rect(Display* d, Window w) {
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // The position of the window's inside corner in root coordinates, and its size without the
    // border.
    return {x, y, attrs.width, attrs.height};
}

void move_resize_window(Display* d, Window w, const screen_rect& r) {
    XMoveResizeWindow(d, w, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    // The sync only makes sure the request reached the server. A window manager can still move the
    // window somewhere else.
    XSync(d, False);
}

std::optional<Window> find_splash_window(Display* d) {
    for (Window w : find_windows(d, "")) {
        const screen_rect r = window_rect(d, w);
        if (r.width >= 480 && r.width < 520 && r.height >= 300 && r.height < 360) return w;
    }
    return std::nullopt;
}

void press_key(Display* d, const char* keysym_name, bool down) {
    // Takes a keysym name such as "Return". The key event goes to whichever window has the focus.
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym_name));
    // Each key press is synced at once, so the events reach the server in the order they were
    // made.
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
}

void tap_key(Display* d, const char* keysym_name) {
    press_key(d, keysym_name, true);
    press_key(d, keysym_name, false);
}

void move_pointer(Display* d, int x, int y) {
    // Screen -1 means the pointer moves on the screen it is already on.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void press_button(Display* d, unsigned button, bool down) {
    XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
    XSync(d, False);
}

// Asks the program to close the window, the same way a window manager's close button does. Whether
// the window actually goes is up to the program.
void close_window(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

bool ping_window(Display* d, Window w, std::chrono::milliseconds limit) {
    // Each ping gets a fresh stamp, so a late answer to an earlier ping is never taken as the
    // answer to this one.
    static long next_stamp = 1;
    const long stamp = next_stamp++;
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // The answer goes to the root window for whoever watches its children.
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);
    // A client answers a ping by sending it to the root window. The connection has to select
    // SubstructureNotify on the root to receive that answer, and the earlier mask is put back
    // afterwards.
    XSelectInput(d, root, attrs.your_event_mask | SubstructureNotifyMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    const bool answered = wait_until(
        [&] {
            XEvent reply;
            // Client messages that do not match are drained from the queue and dropped.
            while (XCheckTypedWindowEvent(d, root, ClientMessage, &reply))
                if (reply.xclient.message_type == protocols &&
                    reply.xclient.data.l[0] == static_cast<long>(ping) && reply.xclient.data.l[1] == stamp)
                    return true;
            return false;
        },
        limit);
    XSelectInput(d, root, attrs.your_event_mask);
    return answered;
}

namespace {

// The root window's list of windows under the property.
std::vector<Window> root_window_list(Display* d, const char* property) {
    const Atom atom = XInternAtom(d, property, False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    // Reads up to 4096 window IDs. Returns an empty list when the root window has no such
    // property.
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        windows.assign(items, items + count);
    }
    if (data) XFree(data);
    return windows;
}

bool intersect(const screen_rect& a, const screen_rect& b) {
    // Rectangles that only touch do not count. {0,0,10,10} and {10,0,5,5} fail the second test,
    // because 10 < 10 is false.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

Window frame_of(Display* d, Window w) {
    const Window root = DefaultRootWindow(d);
    // Climbs the parent chain until it reaches a child of the root, which is the outermost frame.
    // A window the manager never reparented is its own frame, and if a query fails the window
    // itself comes back.
    for (Window at = w;;) {
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, at, &root_return, &parent, &children, &count)) return w;
        if (children) XFree(children);
        if (parent == root || parent == 0) return at;
        at = parent;
    }
}

screen_rect frame_rect(Display* d, Window w) {
    return window_rect(d, frame_of(d, w));
}

screen_rect screen_area(Display* d) {
    return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

bool wholly_on_screen(Display* d, Window w) {
    // A frame with zero size never counts as on screen.
    const screen_rect f = frame_rect(d, w), s = screen_area(d);
    return f.width > 0 && f.height > 0 && f.x >= s.x && f.y >= s.y && f.x + f.width <= s.x + s.width &&
           f.y + f.height <= s.y + s.height;
}

std::vector<Window> stacking_order(Display* d) {
    return root_window_list(d, "_NET_CLIENT_LIST_STACKING");
}

std::vector<Window> managed_windows(Display* d) {
    return root_window_list(d, "_NET_CLIENT_LIST");
}

std::optional<Window> active_window(Display* d) {
    // _NET_ACTIVE_WINDOW holds a single window, which the list reader returns as a list of one.
    const auto active = root_window_list(d, "_NET_ACTIVE_WINDOW");
    if (active.empty() || active.front() == None) return std::nullopt;
    return active.front();
}

bool stays_on_top(Display* d, Window w) {
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 64 state atoms and looks for _NET_WM_STATE_ABOVE among them.
    if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, above) != atoms + count;
    }
    if (data) XFree(data);
    return found;
}

bool has_input_focus(Display* d, Window w) {
    // When a manager publishes a stacking list, the window must also be the active one. Without a
    // manager, the X focus alone decides.
    if (!stacking_order(d).empty() && active_window(d) != w) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window root = DefaultRootWindow(d);
    // Focus on w or on any window inside it counts. A focus of None, PointerRoot or the root
    // window counts for no window.
    for (Window at = focus; at != None && at != PointerRoot && at != root;) {
        if (at == w) return true;
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, at, &root_return, &parent, &children, &count)) return false;
        if (children) XFree(children);
        at = parent;
    }
    return false;
}

// Compares root children, which are frames when a manager runs. The windows returned are those
// frames, not the client windows inside them.
std::vector<Window> windows_over(Display* d, Window w) {
    const Window frame = frame_of(d, w);
    const screen_rect own = window_rect(d, frame);
    std::vector<Window> over;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The root's children come bottom first, as they are stacked.
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return over;
    bool above = false;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == frame) {
            above = true;
            continue;
        }
        XWindowAttributes attrs;
        if (above && XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable &&
            intersect(own, window_rect(d, children[i])))
            over.push_back(children[i]);
    }
    if (children) XFree(children);
    return over;
}

std::optional<Window> wait_new_window(Display* d, const std::vector<Window>& before,
                                      std::chrono::milliseconds limit) {
    std::optional<Window> found;
    wait_until(
        [&] {
            // The first managed window that is not in before and is viewable. A window that is
            // listed but not yet mapped waits for a later poll.
            for (Window w : managed_windows(d)) {
                XWindowAttributes attrs;
                if (std::find(before.begin(), before.end(), w) == before.end() &&
                    XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

void type_text(Display* d, const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (const char c : text) {
        // ASCII and Latin-1 keysyms equal their character codes, so the byte itself is the keysym.
        // A newline is typed as Return, and characters with no key on the keyboard map are
        // skipped.
        const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0) continue;
        // A character that is not the key's first level needs Shift.
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
    }
}

void click_at(Display* d, int x, int y) {
    move_pointer(d, x, y);
    // Button 1 is pressed and released where the pointer was just moved to.
    press_button(d, 1, true);
    press_button(d, 1, false);
}

std::string describe_window(Display* d, Window w) {
    // A window manager's frame is described by the program's window inside it.
    for (Window managed : managed_windows(d))
        if (managed != w && frame_of(d, managed) == w) w = managed;
    const screen_rect f = frame_rect(d, w);
    const auto order = stacking_order(d);
    const auto at = std::find(order.begin(), order.end(), w);
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    std::ostringstream s;
    s << (attrs.override_redirect ? "pop-up " : "") << "\"" << window_title(d, w) << "\" frame " << f.width
      << "x" << f.height << "+" << f.x << "+" << f.y;
    // The stacking place is 1-based from the bottom. A full description reads like: pop-up
    // "Editor" frame 800x600+10+20, stacked 2 of 3, stays on top, focused.
    if (at != order.end()) s << ", stacked " << (at - order.begin() + 1) << " of " << order.size();
    if (stays_on_top(d, w)) s << ", stays on top";
    if (has_input_focus(d, w)) s << ", focused";
    return s.str();
}

screenshot grab_screen(Display* d) {
    screenshot shot;
    XWindowAttributes attrs;
    XGetWindowAttributes(d, DefaultRootWindow(d), &attrs);
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    // If the image cannot be read, the screenshot stays at its default size with no pixels.
    if (!image) return shot;
    shot.width = attrs.width;
    shot.height = attrs.height;
    // index(0, height) is the index just past the last row, which sizes the buffer for the whole
    // screen.
    shot.pixels.resize(shot.index(0, shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[shot.index(x, y)] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

bool screenshot::save_png(const std::string& path) const {
    // In RGB24 each pixel is 32 bits with the top byte unused, so a pixel from grab_screen copies
    // across as it is.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copies row by row, because cairo's stride can be longer than width times 4 bytes.
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width,
                  reinterpret_cast<unsigned*>(data + static_cast<std::ptrdiff_t>(y) * stride));
    // flush comes before writing into the surface's memory and mark_dirty comes after, so cairo
    // knows its data changed.
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string.
    s << in.rdbuf();
    return s.str();
}

bool has_property(Display* d, Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A zero-length read fetches the type only, which is enough to tell whether the property
    // exists at all.
    XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

namespace {

// What the window manager and the toolkit decide of a window: where it and its frame are, and whether it is
// shown and framed.
struct placement {
    Window frame = 0;
    screen_rect window, outer;
    bool mapped = false, extents = false, unmanaged = false;
    // The defaulted equality compares every field, so any change in the frame, in either rectangle
    // or in a flag counts as movement.
    bool operator==(const placement&) const = default;
};

placement placement_of(Display* d, Window w) {
    placement p;
    p.frame = frame_of(d, w);
    p.window = window_rect(d, w);
    p.outer = window_rect(d, p.frame);
    XWindowAttributes attrs{};
    // A window that no longer exists reads as unmapped.
    p.mapped = XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable;
    p.unmanaged = attrs.override_redirect;
    // The window manager sets _NET_FRAME_EXTENTS once it has decided the size of the frame.
    p.extents = has_property(d, w, "_NET_FRAME_EXTENTS");
    return p;
}

// Structure events of the windows reach this connection while it watches them; the masks the connection had
// come back at the end.
class structure_watch {
  public:
    explicit structure_watch(Display* d) : d_(d) {}
    ~structure_watch() {
        for (const auto& [w, mask] : masks_)
            XSelectInput(d_, w, mask);
        XSync(d_, False);
    }
    structure_watch(const structure_watch&) = delete;
    structure_watch& operator=(const structure_watch&) = delete;
    void watch(Window w) {
        // A window already watched keeps its original saved mask, and one that is already gone is
        // skipped.
        if (masks_.count(w)) return;
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d_, w, &attrs)) return;
        masks_[w] = attrs.your_event_mask;
        XSelectInput(d_, w, attrs.your_event_mask | StructureNotifyMask);
    }
    // Whether any of the watched windows was configured, mapped, unmapped or reparented since the last call.
    bool changed() {
        // The sync brings every event the server has already sent into the queue before it is
        // drained.
        XSync(d_, False);
        bool any = false;
        XEvent e;
        for (const auto& [w, mask] : masks_)
            while (XCheckWindowEvent(d_, w, StructureNotifyMask, &e))
                any = true;
        return any;
    }

  private:
    Display* d_;
    std::map<Window, long> masks_;
};

}  // namespace

std::optional<screen_rect> wait_window_settled(Display* d, Window w, std::chrono::milliseconds limit,
                                               bool framed) {
    using namespace std::chrono_literals;
    using clock = std::chrono::steady_clock;
    // Framing is only required when a window manager has claimed the screen.
    const bool managed_screen = has_property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
    structure_watch events(d);
    events.watch(w);
    placement last = placement_of(d, w);
    auto changed_at = clock::now();
    clock::duration longest_gap{};
    const bool settled = wait_until(
        [&] {
            // The frame is read again on every poll and watched too, since the manager can
            // reparent the window after this wait starts.
            events.watch(last.frame);
            const bool configured = events.changed();
            const placement now = placement_of(d, w);
            const auto t = clock::now();
            if (configured || now != last) {
                // Records the longest quiet spell between two changes, so a window that keeps
                // changing is given longer to finish.
                longest_gap = std::max(longest_gap, t - changed_at);
                last = now;
                changed_at = t;
                return false;
            }
            // Placed means mapped. When framed is set and a manager runs, it also means reparented
            // and given frame extents, unless the window is override-redirect and so never framed.
            const bool placed = now.mapped && (!framed || !managed_screen || now.unmanaged ||
                                               (now.frame != w && now.extents));
            // Quiet for three times the longest gap seen, kept between 1 and 10 seconds. Gaps of
            // 200 ms need 1 s of quiet, and a gap of 4 s needs 10 s.
            return placed && t - changed_at > std::clamp<clock::duration>(3 * longest_gap, 1s, 10s);
        },
        limit);
    if (!settled) return std::nullopt;
    // The window's own rectangle, not its frame's. Empty if the limit ran out first.
    return last.window;
}

}  // namespace gui_test
