#include "mv2_win/kept_close_requests.h"

#include <wx/app.h>
#include <wx/toplevel.h>

#include <algorithm>

#include <gtk/gtk.h>

namespace {

// The top-level windows whose toolkit widget is among those given.
std::vector<wxWindow*> windows_of(const std::vector<void*>& widgets) {
    std::vector<wxWindow*> found;
    for (wxWindow* window : wxTopLevelWindows)
        if (std::find(widgets.begin(), widgets.end(), static_cast<void*>(window->GetHandle())) !=
            widgets.end())
            found.push_back(window);
    return found;
}

}  // namespace

kept_close_requests::kept_close_requests() {
    // An emission hook sees the request before any handler: the toolkit's own handler ends the emission.
    const guint signal = g_signal_lookup("delete-event", GTK_TYPE_WIDGET);
    if (signal == 0) return;
    hook_ = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint* hint, guint count, const GValue* params, gpointer self) -> gboolean {
            return on_delete(hint, count, params, self);
        },
        this, nullptr);
}

int kept_close_requests::on_delete(void*, unsigned count, const void* params, void* self) {
    if (count == 0) return TRUE;
    auto* keeper = static_cast<kept_close_requests*>(self);
    void* widget = g_value_get_object(static_cast<const GValue*>(params));
    // An enabled window closes by itself.
    const auto windows = windows_of({widget});
    const bool dropped = !windows.empty() && !windows.front()->IsEnabled();
    if (dropped && std::find(keeper->asked_.begin(), keeper->asked_.end(), widget) == keeper->asked_.end())
        keeper->asked_.push_back(widget);
    return TRUE;  // keep the hook
}

kept_close_requests::~kept_close_requests() {
    if (hook_ != 0) g_signal_remove_emission_hook(g_signal_lookup("delete-event", GTK_TYPE_WIDGET), hook_);
    if (asked_.empty() || !wxTheApp) return;
    // A window destroyed meanwhile is no longer among the top-level windows.
    wxTheApp->CallAfter([asked = asked_] {
        for (wxWindow* window : windows_of(asked))
            window->Close();
    });
}
