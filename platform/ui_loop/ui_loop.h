// The UI thread's event loop as the rest of the system sees it: functions posted from any thread, repeating
// timers and one iteration at a time. The window toolkit backs it in the application, a headless loop in
// tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class ui_loop {
  public:
    using task = std::function<void()>;
    using timer_id = std::uint32_t;

    virtual ~ui_loop() = default;

    // Queues the function to run on the UI thread; any thread may call it.
    virtual void post(task fn) = 0;

    // Starts a repeating timer on the UI thread: the first tick after first_delay, then one per interval.
    // Returns its id (never 0). UI thread only.
    virtual timer_id add_timer(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval,
                               task tick) = 0;

    // Stops the timer; a tick already due is dropped. Unknown ids are ignored. UI thread only; a timer may
    // kill itself from its own tick.
    virtual void kill_timer(timer_id id) = 0;

    // Runs what is ready now (posted functions and due timers); true when anything ran.
    virtual bool run_once() = 0;

    // Runs iterations until nothing more is ready.
    void run_until_idle() {
        while (run_once()) {
        }
    }

    // Turns the loop until done() holds: posted functions, timers and (in the application) input and
    // painting go on meanwhile. done is asked between iterations, at least every few milliseconds. UI thread
    // only.
    virtual void run_until(const std::function<bool()>& done);

    virtual std::thread::id ui_thread_id() const = 0;
    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_id(); }
};

// The loop of this process's UI thread; null until the application (or a test) sets one.
ui_loop* current_ui_loop();
void set_current_ui_loop(ui_loop* loop);
