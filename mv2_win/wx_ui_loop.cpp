#include "mv2_win/wx_ui_loop.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <glib.h>

#include <algorithm>

#include "foundation/timer.h"

// A timer of the toolkit's main loop that runs below input and painting, only when nothing else waits: a
// tick slower than its interval can't keep the window from showing what the ticks drew, nor hold up input.
class wx_ui_loop::loop_timer {
  public:
    loop_timer(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval, task tick)
        : interval_(interval), tick_(std::move(tick)) {
        arm(first_delay);
    }
    ~loop_timer() { Stop(); }
    loop_timer(const loop_timer&) = delete;
    loop_timer& operator=(const loop_timer&) = delete;

    void Stop() {
        if (source_) g_source_remove(source_);
        source_ = 0;
    }

  private:
    void arm(std::chrono::milliseconds delay) {
        const auto ms = static_cast<guint>(std::max<std::int64_t>(1, delay.count()));
        source_ = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, ms, &loop_timer::fire, this, nullptr);
    }

    static gboolean fire(gpointer data) {
        auto* self = static_cast<loop_timer*>(data);
        guint running = self->source_;
        if (self->first_) {
            // The first delay is over: from now on the interval.
            self->first_ = false;
            self->arm(self->interval_);
            g_source_remove(running);
            running = self->source_;
        }
        // The tick may kill this timer; keep the function alive until it returns.
        task tick = self->tick_;
        tick();
        return self->source_ == running && running != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    std::chrono::milliseconds interval_;
    task tick_;
    bool first_ = true;
    guint source_ = 0;
};

wx_ui_loop::wx_ui_loop() : ui_thread_(std::this_thread::get_id()) {}

wx_ui_loop::~wx_ui_loop() {
    timer::forget_loop(this);
    for (auto& [id, t] : timers_)
        t->Stop();
}

void wx_ui_loop::post(task fn) {
    if (wxTheApp) wxTheApp->CallAfter([fn = std::move(fn)] { fn(); });
}

ui_loop::timer_id wx_ui_loop::add_timer(std::chrono::milliseconds first_delay,
                                        std::chrono::milliseconds interval, task tick) {
    const timer_id id = next_id_++;
    auto t = std::make_unique<loop_timer>(first_delay, interval, std::move(tick));
    timers_.emplace(id, std::move(t));
    return id;
}

void wx_ui_loop::kill_timer(timer_id id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->Stop();
    // A timer may kill itself from its own tick: free it once the tick has returned.
    dying_.push_back(std::move(it->second));
    timers_.erase(it);
    if (wxTheApp && dying_.size() == 1) wxTheApp->CallAfter([this] { dying_.clear(); });
}

namespace {

// How often a nested loop asks whether its wait is over.
constexpr guint wait_check_ms = 10;

struct nested_wait {
    const std::function<bool()>* done;
    wxGUIEventLoop* loop;
    bool ended = false;
};

gboolean check_wait(gpointer data) {
    auto* wait = static_cast<nested_wait*>(data);
    if (!(*wait->done)()) return G_SOURCE_CONTINUE;
    // A modal dialog opened during the wait runs a loop of its own above this one; ending now would end
    // the dialog's loop instead, and this one would never end. Ask again once the dialog has gone.
    if (wxEventLoopBase::GetActive() != wait->loop) return G_SOURCE_CONTINUE;
    wait->ended = true;
    wait->loop->Exit();
    return G_SOURCE_REMOVE;
}

}  // namespace

void wx_ui_loop::run_until(const std::function<bool()>& done) {
    if (done()) return;
    wxGUIEventLoop nested;
    nested_wait wait{&done, &nested};
    const guint source = g_timeout_add(wait_check_ms, &check_wait, &wait);
    nested.Run();
    if (!wait.ended) g_source_remove(source);
}

bool wx_ui_loop::run_once() {
    bool ran = false;
    if (wxTheApp && wxTheApp->HasPendingEvents()) {
        wxTheApp->ProcessPendingEvents();
        ran = true;
    }
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && loop->Pending()) {
        loop->Dispatch();
        ran = true;
    }
    return ran;
}
