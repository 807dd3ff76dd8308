// The decisions of the notice, question and prompt dialogs that need no window: which captions show, when
// the "Don't warn again" box is offered, and what becomes of the caller's keep-warning flag.
#pragma once

#include <optional>
#include <string>

struct dialog_captions {
    // Absent: the button keeps its built-in caption.
    std::optional<std::string> ok;
    std::optional<std::string> cancel;
    bool offer_dont_warn = false;
};

// ok_text and cancel_text are the UI texts of the buttons' keys; has_flag: the caller passed a flag.
dialog_captions notice_captions(const std::string& ok_text, bool has_flag);
dialog_captions question_captions(const std::string& ok_text, const std::string& cancel_text, bool has_flag);
dialog_captions prompt_captions(const std::string& ok_text, const std::string& cancel_text);

// The flag after the notice closed: cleared only when the user left with OK after ticking the box.
bool notice_flag_after(bool flag, bool pressed_ok, bool ticked);
// The flag after the question closed: on OK the opposite of the box, otherwise unchanged.
bool question_flag_after(bool flag, bool pressed_ok, bool ticked);
