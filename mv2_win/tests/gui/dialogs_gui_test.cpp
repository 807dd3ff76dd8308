// The program's notice, question and prompt dialogs in this process, driven by real key presses and the
// window system's close request: what each way of closing returns and does to the caller's flag.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "mv2_win/dialogs.h"
#include "mv2_win/proxy_dialog.h"
#include "mv2_win/toolkit_leaks.h"
#include "x_session.h"

// The X headers' macros come last, after everything that could use those names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using namespace gui_test;

class dialog_test_app : public wxApp {
  public:
    bool OnInit() override { return true; }
};

// One X server and one toolkit for every test of this file.
class toolkit {
  public:
    static toolkit& get() {
        static toolkit t;
        return t;
    }
    bool ok() const { return ok_; }
    Display* display() const { return x_.display(); }

  private:
    toolkit() {
        if (!x_.ok()) return;
        setenv("DISPLAY", x_.name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        wxApp::SetInstance(new dialog_test_app);
        int argc = 1;
        char name[] = "dialogs_gui_test";
        char* argv[] = {name, nullptr};
        ok_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    x_server x_;
    bool ok_ = false;
};

enum class closing { ok_key, escape, close_box };

// Once the dialog is on screen and has the keyboard, runs the preparation and then closes it the asked way.
class closer : public wxTimer {
  public:
    closer(wxDialog* dialog, std::function<void()> prepare, closing how)
        : dialog_(dialog), prepare_(std::move(prepare)), how_(how) {
        Start(20);
    }
    void Notify() override {
        if (done_ || !dialog_->IsShownOnScreen() || !dialog_->IsActive()) {
            if (++ticks_ > 1500) dialog_->EndModal(-1);  // no dialog after 30 s: let the test fail, not hang
            return;
        }
        done_ = true;
        Stop();
        if (prepare_) prepare_();
        Display* d = toolkit::get().display();
        switch (how_) {
            case closing::ok_key:
                tap_key(d, "Return");
                break;
            case closing::escape:
                tap_key(d, "Escape");
                break;
            case closing::close_box: {
                GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(dialog_->GetHandle()));
                close_window(d, gdk_x11_window_get_xid(w));
                break;
            }
        }
    }

  private:
    wxDialog* dialog_;
    std::function<void()> prepare_;
    closing how_;
    bool done_ = false;
    int ticks_ = 0;
};

class dialogs_gui_test : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(toolkit::get().ok()) << "no X server or toolkit"; }
};

TEST_F(dialogs_gui_test, notice_clears_the_flag_only_for_ok_with_the_box_ticked) {
    struct row {
        bool tick;
        closing how;
        bool flag_after;
    };
    for (const row& r : {row{true, closing::ok_key, false}, row{false, closing::ok_key, true},
                         row{true, closing::escape, true}, row{true, closing::close_box, true}}) {
        SCOPED_TRACE(testing::Message() << r.tick << static_cast<int>(r.how));
        bool keep_warning = true;
        {
            CNoticeDialog dialog(nullptr, "Something to know.", &keep_warning);
            // No UI texts are loaded here, so the box is not offered (its state still decides the flag).
            EXPECT_FALSE(dialog.dont_warn()->IsShown());
            closer c(
                &dialog, [&] { dialog.dont_warn()->SetValue(r.tick); }, r.how);
            const int result = dialog.ShowModal();
            EXPECT_NE(result, -1) << "the dialog never came up";
        }
        EXPECT_EQ(keep_warning, r.flag_after);
    }
}

TEST_F(dialogs_gui_test, question_answers_true_only_for_ok_and_then_sets_the_flag_from_the_box) {
    struct row {
        bool flag_before, tick;
        closing how;
        bool answer, flag_after;
    };
    for (const row& r :
         {row{false, false, closing::ok_key, true, true}, row{true, true, closing::ok_key, true, false},
          row{false, true, closing::escape, false, false},
          row{true, true, closing::close_box, false, true}}) {
        SCOPED_TRACE(testing::Message() << r.flag_before << r.tick << static_cast<int>(r.how));
        bool keep_warning = r.flag_before;
        CConfirmDialog dialog(nullptr, "Go on?", "button:download", "button:cancel", &keep_warning);
        closer c(
            &dialog, [&] { dialog.dont_warn()->SetValue(r.tick); }, r.how);
        EXPECT_EQ(dialog.run(), r.answer);
        EXPECT_EQ(keep_warning, r.flag_after);
    }
}

TEST_F(dialogs_gui_test, prompt_hands_back_the_edited_text_only_for_ok) {
    struct row {
        const char* typed;
        closing how;
        bool answer;
        const char* text_after;
    };
    for (const row& r : {row{"", closing::ok_key, true, ""},
                         row{"new@example.org", closing::ok_key, true, "new@example.org"},
                         row{"edited", closing::escape, false, "old@example.org"},
                         row{"edited", closing::close_box, false, "old@example.org"}}) {
        SCOPED_TRACE(r.typed);
        std::string text = "old@example.org";
        CTextPromptDialog dialog(nullptr, "E-mail address:", text);
        closer c(
            &dialog, [&] { dialog.edit()->ChangeValue(r.typed); }, r.how);
        EXPECT_EQ(dialog.run(text), r.answer);
        EXPECT_EQ(text, r.text_after);
    }
}

TEST_F(dialogs_gui_test, proxy_prompt_hands_back_the_pair_only_for_ok_with_a_name) {
    struct row {
        const char* user;
        const char* password;
        closing how;
        bool answer;
    };
    for (const row& r :
         {row{"ann", "s3cret", closing::ok_key, true}, row{"ann", "", closing::ok_key, true},
          row{"", "s3cret", closing::ok_key, false}, row{"ann", "s3cret", closing::escape, false},
          row{"ann", "s3cret", closing::close_box, false}}) {
        SCOPED_TRACE(testing::Message() << r.user << "/" << static_cast<int>(r.how));
        std::string user = "before", password = "before";
        CProxyLoginDialog dialog(nullptr);
        // The password is never shown as typed.
        EXPECT_TRUE(dialog.password()->HasFlag(wxTE_PASSWORD));
        closer c(
            &dialog,
            [&] {
                dialog.user()->ChangeValue(r.user);
                dialog.password()->ChangeValue(r.password);
            },
            r.how);
        EXPECT_EQ(dialog.run(user, password), r.answer);
        EXPECT_EQ(user, r.answer ? r.user : "before");
        EXPECT_EQ(password, r.answer ? r.password : "before");
    }
}

// Answers the proxy prompt once it is on screen and has the keyboard, typing and pressing Return as a user
// would; runs on the UI thread inside the prompt's own modal loop.
class prompt_answerer : public wxTimer {
  public:
    prompt_answerer() { Start(20); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<CProxyLoginDialog*>(w);
            if (!d || !d->IsShownOnScreen() || !d->IsActive()) continue;
            Stop();
            d->user()->ChangeValue("proxyuser");
            d->password()->ChangeValue("pw");
            tap_key(toolkit::get().display(), "Return");
            return;
        }
    }
};

struct worker_result {
    std::atomic<bool> finished{false};
    bool answer = false;
    std::string user, password;
};

// Asks for the prompt from another thread; the state outlives a worker that had to be left behind.
std::thread ask_from_worker(const std::shared_ptr<worker_result>& result) {
    return std::thread([result] {
        result->answer = ask_proxy_login(result->user, result->password);
        result->finished = true;
    });
}

TEST_F(dialogs_gui_test, a_worker_thread_gets_the_prompt_on_the_ui_thread) {
    auto result = std::make_shared<worker_result>();
    prompt_answerer answerer;
    std::thread worker = ask_from_worker(result);
    const bool done = wait_until(
        [&] {
            wxTheApp->Yield(true);
            return result->finished.load();
        },
        std::chrono::seconds(60));
    if (!done) {
        close_proxy_prompts();  // let the worker go rather than hang the test
        worker.detach();
        FAIL() << "the worker's prompt never came up or never ended";
    }
    worker.join();
    EXPECT_TRUE(result->answer);
    EXPECT_EQ(result->user, "proxyuser");
    EXPECT_EQ(result->password, "pw");
}

// Declared last: once closed, prompts stay closed in this process.
TEST_F(dialogs_gui_test, closing_prompts_releases_a_worker_that_waits_for_one) {
    auto result = std::make_shared<worker_result>();
    result->answer = true;
    std::thread worker = ask_from_worker(result);
    // The prompt is posted, but the UI thread is busy elsewhere (as while it stops the engine's threads).
    ASSERT_TRUE(wait_until([&] { return wxTheApp->HasPendingEvents() || result->finished.load(); }));
    EXPECT_FALSE(result->finished.load()) << "the worker did not wait for its prompt";
    close_proxy_prompts();
    const bool released = wait_until([&] { return result->finished.load(); }, std::chrono::seconds(20));
    if (!released) {
        worker.detach();
        FAIL() << "the worker still waits for a prompt after prompts were closed";
    }
    worker.join();
    EXPECT_FALSE(result->answer);
    std::string user, password;
    EXPECT_FALSE(ask_proxy_login(user, password));
    // The posted prompt, run late, shows nothing and ends at once.
    wxTheApp->ProcessPendingEvents();
}

}  // namespace
