// What the application tests need around the real program: an X server of their own, the program started
// with a private home and XDG tree, synthetic input through XTest, window look-ups and screenshots.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui_test {

// Polls the condition until it holds or the time is up; true when it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

// An Xvfb server on a free display number (the server picks it and reports it).
class x_server {
  public:
    x_server(int width = 1280, int height = 1024);
    ~x_server();
    bool ok() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }
    Display* display() const { return display_; }

  private:
    int pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// "YYYY-MM-DD HH:MM:SS" in UTC as a time; empty when the text is not one.
std::optional<std::time_t> parse_instant(const std::string& text);
// The time as "YYYY-MM-DD HH:MM:SS" in UTC.
std::string format_instant(std::time_t t);

// The preload that moves a program's clock (Debian's faketime).
inline constexpr const char* faketime_library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The clock the program runs on in a test: from a named instant, running on at the real clock's pace from
// the moment it was made, so that every start of the program in one test, the sample data and the test's
// own reckoning agree on the time and it never steps back between two starts.
class program_clock {
  public:
    explicit program_clock(std::time_t instant);
    std::time_t now() const;
    // The Julian day of now.
    double julian() const;

  private:
    std::time_t instant_;
    std::chrono::steady_clock::time_point made_;
};

// A temporary home with its own XDG folders.
class temp_home {
  public:
    temp_home();
    ~temp_home();
    const std::string& root() const { return root_; }
    std::string data() const { return data_; }
    // Points the data folder somewhere else (a place where nothing can be made, for instance).
    void set_data(const std::string& path) { data_ = path; }
    std::string config() const { return root_ + "/config"; }
    std::string desktop() const { return root_ + "/desktop"; }
    std::string database() const { return data() + "/Mirovanta/mirovanta2.db"; }
    std::string log() const { return desktop() + "/mirovanta_log.txt"; }
    // The registry stand-in's server address, so that the program talks to the test's sample server.
    void point_at_server(const std::string& base_url);
    // Every program started in the home from now on runs on a clock that starts at the instant; without it
    // they run on the machine's.
    void run_at(std::time_t instant) { clock_.emplace(instant); }
    const std::optional<program_clock>& clock() const { return clock_; }

  private:
    std::string root_;
    std::string data_;
    std::optional<program_clock> clock_;
};

// The real executable, started with the home's environment on the server's display.
class app_process {
  public:
    // working_dir: the program's current directory (the test's own when empty).
    // extra_env: NAME=value entries set on top of the home's environment.
    app_process(const x_server& x, const temp_home& home, const std::vector<std::string>& args = {},
                const std::string& working_dir = {}, const std::vector<std::string>& extra_env = {});
    // Another program (argv[0] is looked up on PATH) started with the same environment as the program.
    static std::unique_ptr<app_process> other(const x_server& x, const temp_home& home,
                                              const std::vector<std::string>& argv,
                                              const std::vector<std::string>& extra_env = {},
                                              const std::string& working_dir = {});
    ~app_process();
    bool running();
    // Sends the signal to the program while it runs.
    void signal(int number);
    // The exit status once it ended within the limit; empty otherwise.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
    std::string output() const;
    int pid() const { return pid_; }

  private:
    app_process() = default;
    void start(const x_server& x, const temp_home& home, const std::vector<std::string>& argv,
               const std::string& working_dir, const std::vector<std::string>& extra_env);
    int pid_ = -1;
    std::optional<int> status_;
    std::string output_path_;
};

// A real window manager (openbox) on the server's display, ended with the object; ready() once it has taken
// the screen over.
class window_manager {
  public:
    window_manager(const x_server& x, const temp_home& home);
    ~window_manager();
    bool ready() const { return ready_; }
    // Whether the manager still runs, and what it wrote; for a test that finds a window left unmanaged.
    bool running() { return process_ && process_->running(); }
    std::string output() const { return process_ ? process_->output() : std::string(); }

  private:
    std::unique_ptr<app_process> process_;
    bool ready_ = false;
};

// Top-level windows that are mapped and carry the title (inside a window manager's frame too).
// The top-level windows shown on the screen now, menus and other pop-ups included.
std::vector<Window> mapped_windows(Display* d);
std::vector<Window> find_windows(Display* d, const std::string& title);
std::optional<Window> wait_window(Display* d, const std::string& title,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
// The window's rectangle on the screen: left, top, width, height.
struct screen_rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const screen_rect&) const = default;
};
screen_rect window_rect(Display* d, Window w);
// Asks for the window's place and size, as a user's drag would, and waits until the server has the request.
void move_resize_window(Display* d, Window w, const screen_rect& r);
// The start-up's splash window: untitled, a little larger than its 500 x 315 picture.
std::optional<Window> find_splash_window(Display* d);

void press_key(Display* d, const char* keysym_name, bool down);
void tap_key(Display* d, const char* keysym_name);
void move_pointer(Display* d, int x, int y);
void press_button(Display* d, unsigned button, bool down);
// Asks the window to close as its close box does.
void close_window(Display* d, Window w);
// A round trip through the program's event queue: the toolkit answers the window manager's ping only once
// it has handled every event that reached the window before it. False when no answer came in time.
// The widths of the icons the window offers the desktop (_NET_WM_ICON), in the order given.
std::vector<int> window_icon_widths(Display* d, Window w);
bool ping_window(Display* d, Window w, std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

// What a user sees of the windows on the screen. A window here is a program's own top-level window (the one
// find_windows gives); its frame is the window manager's frame around it, or the window itself without one.

// The window's title (_NET_WM_NAME, else WM_NAME).
std::string window_title(Display* d, Window w);
// The top-level window of the screen that holds the window: its frame under a window manager.
Window frame_of(Display* d, Window w);
bool has_property(Display* d, Window w, const char* name);
// The frame's rectangle on the screen, decorations included.
screen_rect frame_rect(Display* d, Window w);
// The screen's rectangle.
screen_rect screen_area(Display* d);
// The frame lies wholly inside the screen.
bool wholly_on_screen(Display* d, Window w);
// The program windows the window manager manages, bottom first (_NET_CLIENT_LIST_STACKING); empty without
// a window manager.
std::vector<Window> stacking_order(Display* d);
// The managed windows, in the order they were first managed (_NET_CLIENT_LIST).
std::vector<Window> managed_windows(Display* d);
// The manager's active window (_NET_ACTIVE_WINDOW), when there is one.
std::optional<Window> active_window(Display* d);
// The window manager keeps the window in the band of windows that stay on top (_NET_WM_STATE_ABOVE).
bool stays_on_top(Display* d, Window w);
// The keyboard goes to the window or one of its children; under a window manager it is also the active one.
bool has_input_focus(Display* d, Window w);
// The mapped top-level windows stacked above the window's frame that cover part of it (menus and other
// pop-ups included): empty when the whole window can be seen.
std::vector<Window> windows_over(Display* d, Window w);
// A managed window that was not among the ones given, once one is mapped.
std::optional<Window> wait_new_window(Display* d, const std::vector<Window>& before,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
// Types the text key by key, with Shift where a character needs it.
void type_text(Display* d, const std::string& text);
// Clicks the first pointer button at the point.
void click_at(Display* d, int x, int y);
// What a user sees of the window in one line: title, frame rectangle, place in the stacking order, focus.
std::string describe_window(Display* d, Window w);

// The whole screen as 0x00RRGGBB pixels.
struct screenshot {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels[index(x, y)]; }
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    bool save_png(const std::string& path) const;
};
screenshot grab_screen(Display* d);

std::string read_file(const std::string& path);

// Waits until the window manager and the toolkit are done placing the window: it is mapped, under a window
// manager it is framed and its frame's extents (_NET_FRAME_EXTENTS) are set (a pop-up the manager leaves
// alone is not), and neither it nor its frame
// has been configured for a quiet while (three times the longest gap seen between two changes, from one to
// ten seconds), so a slow machine's slow answers are not taken for rest. Its rectangle then; empty when it
// did not settle within the limit. framed false: a window the program keeps free of any frame (the splash),
// which is taken once it is mapped and quiet.
std::optional<screen_rect> wait_window_settled(Display* d, Window w,
                                               std::chrono::milliseconds limit = std::chrono::seconds(120),
                                               bool framed = true);

}  // namespace gui_test
