// The X11 side of the screen saver: drawing inside a window another program owns (a screen-saver host or a
// preview area), noticing when that window goes away, and the "WPSCRNSAVE" client message that switches a
// running application into the full screen.
#pragma once

#include <wx/toplevel.h>

#include <functional>
#include <memory>
#include <string>

// The name of the client message's atom.
inline constexpr const char* screen_save_message_name = "WPSCRNSAVE";

struct host_geometry {
    int width = 0;
    int height = 0;
};

// A window of another program that ours draws in. It keeps a display connection of its own on which it
// watches the window's structure, so that its disappearance is seen whatever the toolkit does.
class host_window {
  public:
    // Empty when the id names no window on the display of $DISPLAY.
    static std::unique_ptr<host_window> open(unsigned long id);
    ~host_window();
    host_window(const host_window&) = delete;
    host_window& operator=(const host_window&) = delete;

    unsigned long id() const { return id_; }
    host_geometry geometry() const { return geometry_; }

    // Puts the realised top-level window inside the host at (0, 0) with the host's size. The window is
    // then watched too: the host's destruction takes it along.
    bool embed(wxTopLevelWindow& window);

    // Reads what happened to the host since the last call; true while it still exists. A new size is
    // passed to on_resize.
    bool poll(const std::function<void(host_geometry)>& on_resize);
    bool gone() const;

  private:
    host_window() = default;
    struct state;
    std::unique_ptr<state> state_;
    unsigned long id_ = 0;
    host_geometry geometry_;
};

// Calls on_message on the UI thread whenever the "WPSCRNSAVE" client message reaches the window.
void listen_for_screen_save_message(wxTopLevelWindow& window, std::function<void()> on_message);
void stop_listening_for_screen_save_message();

// Sends "WPSCRNSAVE" to every top-level window of the running application on the display of $DISPLAY;
// the number of windows it went to (0 when none runs), or -1 when no display answers.
int send_screen_save_message();
