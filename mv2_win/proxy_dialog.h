// The prompt for the user name and password a proxy asks for, and the form of it the HTTP client calls from
// whichever thread met the proxy's refusal.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>

class CProxyLoginDialog : public wxDialog {
  public:
    explicit CProxyLoginDialog(wxWindow* parent);
    // Runs modally; on OK the two fields are copied out and true returned. Escape and the close box cancel.
    bool run(std::string& user, std::string& password);
    wxTextCtrl* user() const { return user_; }
    wxTextCtrl* password() const { return password_; }

  private:
    wxTextCtrl* user_;
    wxTextCtrl* password_;
};

// Shows the prompt on the UI thread and waits for it; true when the user gave a name and pressed OK. From
// another thread the prompt is posted to the UI thread; it is declined at once while prompts are closed.
bool ask_proxy_login(std::string& user, std::string& password);

// Closed before the engine's threads are stopped, so that no worker waits for a prompt that can't come.
void close_proxy_prompts();
