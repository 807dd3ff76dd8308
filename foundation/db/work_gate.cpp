/*
 * Gates database work across threads: passes and closers share one mutex, one condition variable
 * and three counters, and a thread-local depth marks nested passes. Only a thread's outermost pass
 * waits and is counted. A closer counts itself first, so new outermost passes block, then waits
 * for outstanding passes to drain.
 */
#include "foundation/db/work_gate.h"

#include <condition_variable>
#include <mutex>

namespace db {

namespace {

std::mutex gate_mutex;
std::condition_variable gate_changed;
int closers = 0;
int passes = 0;
int waiting = 0;
thread_local int held_here = 0;

}  // namespace

work_pass::work_pass() : counted_(held_here == 0) {
    if (counted_) {
        std::unique_lock lock(gate_mutex);
        ++waiting;
        gate_changed.wait(lock, [] { return closers == 0; });
        --waiting;
        ++passes;
    }
    ++held_here;
}

work_pass::~work_pass() {
    --held_here;
    if (!counted_) return;
    {
        std::lock_guard lock(gate_mutex);
        --passes;
    }
    // Notified after the lock is released, to wake closers waiting for passes to fall.
    gate_changed.notify_all();
}

gate_closed::gate_closed() {
    std::unique_lock lock(gate_mutex);
    ++closers;
    // The closing thread's own pass (none on the UI thread) would never come back.
    const int own = held_here > 0 ? 1 : 0;
    gate_changed.wait(lock, [own] { return passes == own; });
}

gate_closed::~gate_closed() {
    {
        std::lock_guard lock(gate_mutex);
        --closers;
    }
    gate_changed.notify_all();
}

gate_counts gate_now() {
    std::lock_guard lock(gate_mutex);
    return {passes, waiting, closers};
}

}  // namespace db
