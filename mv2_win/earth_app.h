// The application object: reads the command line, chooses the run mode, shows the first-run agreement and
// the splash window, starts the engine and opens the main window; at the end shuts everything down in order.
#pragma once

#include <wx/app.h>

#include <memory>

#include "mv2_win/command_line.h"

class wx_ui_loop;
class CEarthFrame;

class CEarthApp : public wxApp {
  public:
    CEarthApp();
    ~CEarthApp() override;

    bool OnInit() override;
    int OnExit() override;

    // The Options menu's list windows: made on first use, then shown and brought forward.
    void open_city_list();
    void open_webcam_list();

    wxWindow* daylight_window_ = nullptr;
    wxWindow* favorites_window_ = nullptr;
    wxWindow* city_list_window_ = nullptr;
    wxWindow* webcam_list_window_ = nullptr;
    CEarthFrame* frame_ = nullptr;
    int full_screen_state_ = 0;

  private:
    bool start_up();
    // The steps after a failed or finished run, in order; safe to call more than once.
    void shut_down();
    void on_activate_app(wxActivateEvent& event);

    std::unique_ptr<wx_ui_loop> loop_;
    command_line_choice choice_;
    bool engine_started_ = false;
    bool shut_down_ = false;
};

wxDECLARE_APP(CEarthApp);

// The process's exit status: 0 after a normal run or a mode that ends at once, 1 after a failed start-up.
// Kept outside the application object, which the toolkit deletes before main returns.
extern int application_exit_code;

// The first-run agreement was accepted and a start-up completed after it.
bool agreement_recorded();
void record_agreement();
