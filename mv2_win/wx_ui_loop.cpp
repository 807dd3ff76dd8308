#include "mv2_win/wx_ui_loop.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

class wx_ui_loop::loop_timer : public wxTimer {
  public:
    loop_timer(std::chrono::milliseconds interval, task tick) : interval_(interval), tick_(std::move(tick)) {}

    void Notify() override {
        if (first_) {
            first_ = false;
            Start(static_cast<int>(std::max<std::int64_t>(1, interval_.count())), wxTIMER_CONTINUOUS);
        }
        // The tick may kill this timer; keep the function alive until it returns.
        task tick = tick_;
        tick();
    }

  private:
    std::chrono::milliseconds interval_;
    task tick_;
    bool first_ = true;
};

wx_ui_loop::wx_ui_loop() : ui_thread_(std::this_thread::get_id()) {}

wx_ui_loop::~wx_ui_loop() {
    for (auto& [id, t] : timers_)
        t->Stop();
}

void wx_ui_loop::post(task fn) {
    if (wxTheApp) wxTheApp->CallAfter([fn = std::move(fn)] { fn(); });
}

ui_loop::timer_id wx_ui_loop::add_timer(std::chrono::milliseconds first_delay,
                                        std::chrono::milliseconds interval, task tick) {
    const timer_id id = next_id_++;
    auto t = std::make_unique<loop_timer>(interval, std::move(tick));
    t->Start(static_cast<int>(std::max<std::int64_t>(1, first_delay.count())), wxTIMER_ONE_SHOT);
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
