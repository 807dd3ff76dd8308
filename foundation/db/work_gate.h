// Keeping worker threads off the database while it is replaced. Each worker holds a pass while one unit of
// its work may use its connection; the database reset closes the gate, which waits until every pass is
// back, and opens it when the new file is ready. Workers are never stopped: they only wait at their next
// unit.
#pragma once

namespace db {

// Waits while the gate is closed, then counts this thread in until it goes. A thread that already holds one
// passes at once, so nested units never wait for a gate that waits for them.
class work_pass {
  public:
    work_pass();
    ~work_pass();
    work_pass(const work_pass&) = delete;
    work_pass& operator=(const work_pass&) = delete;

  private:
    bool counted_;
};

// Closes the gate for its lifetime: returns once no pass is out; later passes wait until it goes.
class gate_closed {
  public:
    gate_closed();
    ~gate_closed();
    gate_closed(const gate_closed&) = delete;
    gate_closed& operator=(const gate_closed&) = delete;
};

// The gate now (tests): passes out, passes waiting for it to open, closers.
struct gate_counts {
    int out = 0;
    int waiting = 0;
    int closers = 0;
};
gate_counts gate_now();

}  // namespace db
