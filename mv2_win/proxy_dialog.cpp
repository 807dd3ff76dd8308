/*
 * Asks the user for proxy credentials from any thread. On the UI thread the dialog runs directly;
 * a worker instead posts the dialog to the UI thread and polls for its answer. Once prompts_closed
 * is set, new requests and waiting ones give up, so threads can be stopped without a worker
 * waiting on a prompt that will never run.
 */
#include "mv2_win/proxy_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "mv2_win/dialog_layout.h"
#include "mv2_win/dialogs.h"

namespace {

// Only ever set to true, by close_proxy_prompts. It is read from both worker and UI threads, hence
// atomic.
std::atomic<bool> prompts_closed{false};
// Workers ask one at a time; the UI thread never waits for this lock, since a waiting worker needs it.
std::mutex worker_mutex;

bool run_prompt(std::string& user, std::string& password) {
    CProxyLoginDialog dialog(dialog_owner());
    return dialog.run(user, password);
}

struct prompt_answer {
    std::string user, password;
    std::promise<bool> done;
};

}  // namespace

CProxyLoginDialog::CProxyLoginDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Proxy Authentication", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    const dialog_units du(this);
    SetClientSize(du.size(200, 86));
    new wxStaticText(this, wxID_ANY, "The proxy server needs a user name and password.", du.point(7, 7),
                     du.size(186, 10));
    new wxStaticText(this, wxID_ANY, "User name:", du.point(7, 24), du.size(50, 10));
    user_ = new wxTextCtrl(this, wxID_ANY, wxString(), du.point(60, 22), du.size(133, 14));
    new wxStaticText(this, wxID_ANY, "Password:", du.point(7, 44), du.size(50, 10));
    password_ = new wxTextCtrl(this, wxID_ANY, wxString(), du.point(60, 42), du.size(133, 14), wxTE_PASSWORD);
    auto* ok = new wxButton(this, wxID_OK, "OK", du.point(88, 65), du.size(50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du.point(143, 65), du.size(50, 14));
    ok->SetDefault();
    install_closing_keys(this);
    user_->SetFocus();
}

bool CProxyLoginDialog::run(std::string& user, std::string& password) {
    if (ShowModal() != wxID_OK) return false;
    const std::string name = user_->GetValue().utf8_string();
    // Without a name there is nothing to send: the same as Cancel.
    if (name.empty()) return false;
    user = name;
    password = password_->GetValue().utf8_string();
    return true;
}

bool ask_proxy_login(std::string& user, std::string& password) {
    // Without an application object there is no UI thread to show the prompt.
    if (prompts_closed || !wxTheApp) return false;
    if (wxThread::IsMain()) return run_prompt(user, password);

    std::lock_guard lock(worker_mutex);
    // The worker waits for the UI thread; the answer outlives the wait, should the prompt be closed
    // meanwhile.
    auto answer = std::make_shared<prompt_answer>();
    std::future<bool> done = answer->done.get_future();
    // Checked again on the UI thread, since prompts may have closed between posting and running.
    wxTheApp->CallAfter([answer] {
        const bool ok = !prompts_closed && run_prompt(answer->user, answer->password);
        answer->done.set_value(ok);
    });
    // Polling every 100 ms lets a worker leave within about that time after prompts close, even
    // while the dialog is still open. The posted call later sets its value on the shared answer,
    // which is still alive.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (prompts_closed) return false;
    if (!done.get()) return false;
    user = answer->user;
    password = answer->password;
    return true;
}

void close_proxy_prompts() {
    prompts_closed = true;
}
