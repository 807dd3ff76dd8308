/*
 * Keeps the process-wide controls in a function-local static slot. While the slot is empty, a
 * static base object that does nothing answers instead, so current_controls returns a usable
 * reference whether or not any controls were set.
 */
#include "engine/view_controls.h"

namespace {
view_controls& do_nothing() {
    static view_controls controls;
    return controls;
}

std::unique_ptr<view_controls>& controls_slot() {
    static std::unique_ptr<view_controls> controls;
    return controls;
}
}  // namespace

view_controls& current_controls() {
    auto& slot = controls_slot();
    return slot ? *slot : do_nothing();
}

void set_current_controls(std::unique_ptr<view_controls> controls) {
    controls_slot() = std::move(controls);
}

bool default_controls_current() {
    return !controls_slot();
}
