/*
 * Picks which built-in button captions get replaced, whether the "Don't warn again" box is
 * offered, and what the caller's flag becomes after closing; an empty OK text keeps all built-in
 * captions.
 */
#include "mv2_win/dialog_rules.h"

dialog_captions notice_captions(const std::string& ok_text, bool has_flag) {
    dialog_captions c;
    if (!ok_text.empty()) c.ok = ok_text;
    c.offer_dont_warn = has_flag && !ok_text.empty();
    return c;
}

dialog_captions question_captions(const std::string& ok_text, const std::string& cancel_text, bool has_flag) {
    dialog_captions c;
    // Cancel's text is used only together with OK's, so an empty OK text leaves both built in.
    if (!ok_text.empty()) {
        c.ok = ok_text;
        c.cancel = cancel_text;
    }
    c.offer_dont_warn = has_flag && !ok_text.empty();
    return c;
}

dialog_captions prompt_captions(const std::string& ok_text, const std::string& cancel_text) {
    dialog_captions c;
    if (!ok_text.empty()) {
        c.ok = ok_text;
        c.cancel = cancel_text;
    }
    return c;
}

bool notice_flag_after(bool flag, bool pressed_ok, bool ticked) {
    return pressed_ok && ticked ? false : flag;
}

bool question_flag_after(bool flag, bool pressed_ok, bool ticked) {
    // On OK the box alone decides: a false flag with the box unticked becomes true.
    return pressed_ok ? !ticked : flag;
}
