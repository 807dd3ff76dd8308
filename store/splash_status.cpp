/*
 * Drives one splash window, made on demand through the factory in the store services; each status,
 * version or detail call updates the window if it exists and always writes a log line.
 */
#include "store/splash_status.h"

#include <boost/format.hpp>

#include "foundation/log.h"
#include "store/ui_text.h"

namespace {

// UI thread only, like the window itself.
std::unique_ptr<splash_window> splash;
bool splash_visible = false;

std::string format_version_line(const std::string& version_text) {
    std::string pattern = ui_text("misc:version");
    if (!pattern.empty()) {
        try {
            boost::format f(pattern);
            // Argument-count errors are switched off, so a translated pattern with no %1%, or with
            // extra placeholders, still formats; any other format error raises and falls back to
            // the built-in pattern.
            f.exceptions(boost::io::all_error_bits ^
                         (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
            return (f % version_text).str();
        } catch (const boost::io::format_error&) {
            // A translated pattern that is not a valid format falls back to the built-in one.
        }
    }
    return (boost::format("Version %1%") % version_text).str();
}

}  // namespace

void splash_show() {
    if (splash) return;
    if (store_calls().make_splash_window) {
        splash = store_calls().make_splash_window();
        // A window whose create fails is dropped, but splash_visible is still set to true.
        if (splash && !splash->create()) splash.reset();
    }
    splash_visible = true;
}

void splash_close() {
    splash.reset();
    splash_visible = false;
}

bool splash_exists() {
    return splash != nullptr;
}

void splash_status(const std::string& text) {
    if (splash) splash->set_status(text);
    log_line(text);
}

void splash_version(const std::string& version_text) {
    if (splash) {
        splash->set_version_line(format_version_line(version_text));
        splash->repaint();
    }
    log_line(version_text);
}

void splash_detail(const std::string& text) {
    if (splash) {
        splash->set_detail_line(text);
        splash->repaint();
    }
    log_line(text);
}

void splash_detail_private(const std::string& text) {
    if (splash) {
        splash->set_detail_line(text);
        splash->repaint();
    }
    // An empty text is logged empty, and any other text is logged as "***".
    log_line(text.empty() ? text : "***");
}

void splash_set_visible(bool visible) {
    // Does nothing without a window or when the state is unchanged.
    if (!splash || visible == splash_visible) return;
    splash->set_shown(visible);
    splash_visible = visible;
}
