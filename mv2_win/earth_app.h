// The application object: reads the command line, chooses the run mode, shows the first-run agreement and
// the splash window, starts the engine and opens the main window; at the end shuts everything down in order.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <memory>

#include "mv2_win/command_line.h"
#include "mv2_win/menu_commands.h"
#include "mv2_win/screen_saver.h"

class wx_ui_loop;
class CEarthFrame;
class host_window;

class CEarthApp : public wxApp {
  public:
    CEarthApp();
    ~CEarthApp() override;

    bool OnInit() override;
    int OnExit() override;

    // Switches the main window into the screen-saver full screen or back. Leaving the full screen of the
    // screen-saver mode closes the application instead.
    void set_full_screen(bool on);
    // Ends the run as a close of the main window does (the host's SIGTERM); safe to call more than once.
    void request_close();
    // The Options menu's tool windows: each made when none is held, then shown and given the focus.
    void open_tool_window(tool_window which);
    void open_city_list();
    void open_webcam_list();
    // Destroys the tool windows and webcam windows still held. They have no parent, so any left open when
    // the main window closes would keep the program running without it.
    void close_tool_windows();

    wxWindow* daylight_window_ = nullptr;
    wxWindow* favorites_window_ = nullptr;
    wxWindow* city_list_window_ = nullptr;
    wxWindow* webcam_list_window_ = nullptr;
    CEarthFrame* frame_ = nullptr;
    // 0 windowed, 1 full screen entered by "WPSCRNSAVE", 2 the screen-saver mode.
    int full_screen_state_ = 0;
    long saved_style_ = 0;
    long saved_ex_style_ = 0;
    // The cursor position against which mouse movement ends the full screen.
    wxPoint saved_cursor_;

  private:
    bool start_up();
    // The steps after a failed or finished run, in order; safe to call more than once.
    void shut_down();
    void on_activate_app(wxActivateEvent& event);
    // The modes beside the interactive application; false ends the start-up.
    bool start_preview();
    bool open_host(unsigned long id);
    bool filter_input(wxEvent& event, filter_window window);
    void on_screen_save_message();
    void start_host_timer();
    void on_host_timer(wxTimerEvent& event);
    void close_main_window();
    unsigned long root_window_id() const;
    void install_termination_handler();
    void set_list_windows_shown(bool shown);

    // The screen-saver host's window this run draws in (-root, -window-id, the preview's area).
    std::unique_ptr<host_window> host_;
    std::unique_ptr<wxTimer> host_timer_;
    bool close_posted_ = false;
    // The run draws in a screen-saver host's window: no input ends it, the host does.
    bool hosted_ = false;

    std::unique_ptr<wx_ui_loop> loop_;
    command_line_choice choice_;
    bool engine_started_ = false;
    bool shut_down_ = false;
    // One of run_mode (command_line.h); set once at start-up.
    int app_mode_ = 0;
    // The fonts and the text rasteriser were found usable at start-up.
    bool media_initialized_ = false;
    // Julian day (whole seconds) when the main window was made or the full screen last began.
    double full_screen_start_time_ = 0;
    // Set when the main window was minimised as a full screen began; never cleared.
    bool restore_minimized_ = false;
};

wxDECLARE_APP(CEarthApp);

// The process's exit status: 0 after a normal run or a mode that ends at once, 1 after a failed start-up.
// Kept outside the application object, which the toolkit deletes before main returns.
int application_exit_code();

// The first-run agreement was accepted and a start-up completed after it.
bool agreement_recorded();
void record_agreement();
