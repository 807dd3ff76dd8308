// The splash window's status, version and detail lines during start-up, each also written to the log;
// the shell installs the window's factory, and without one every call only logs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/services.h"

// The splash window as the shell implements it.
class splash_window {
  public:
    virtual ~splash_window() = default;
    // Makes the bitmap window centred on the screen; false when it could not be made.
    virtual bool create() = 0;
    // Replaces the status line and repaints it.
    virtual void set_status(const std::string& text) = 0;
    virtual void set_version_line(const std::string& text) = 0;
    virtual void set_detail_line(const std::string& text) = 0;
    // Invalidates the whole window and repaints it at once.
    virtual void repaint() = 0;
    virtual void set_shown(bool shown) = 0;
};

void splash_show();
void splash_close();
void splash_status(const std::string& text);
// The version line reads the "misc:version" text with the version as %1% ("Version %1%" without one).
void splash_version(const std::string& version_text);
void splash_detail(const std::string& text);
// A detail line that names the user (the e-mail address): shown on the window, written to the log as "***".
void splash_detail_private(const std::string& text);
void splash_set_visible(bool visible);

// True while a splash window exists.
bool splash_exists();
