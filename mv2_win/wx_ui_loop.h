// The UI loop of the running application, backed by the toolkit's event loop and timers.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui_loop/ui_loop.h"

class wx_ui_loop : public ui_loop {
  public:
    wx_ui_loop();
    ~wx_ui_loop() override;

    void post(task fn) override;
    timer_id add_timer(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval,
                       task tick) override;
    void kill_timer(timer_id id) override;
    bool run_once() override;
    // A loop of its own, as a modal dialog runs one: input, painting, the window manager's pings and posted
    // functions go on until done holds.
    void run_until(const std::function<bool()>& done) override;
    std::thread::id ui_thread_id() const override { return ui_thread_; }

  private:
    class loop_timer;
    std::thread::id ui_thread_;
    std::map<timer_id, std::unique_ptr<loop_timer>> timers_;
    // Killed timers, freed once no tick of theirs can be running (or with the loop).
    std::vector<std::unique_ptr<loop_timer>> dying_;
    timer_id next_id_ = 1;
};
