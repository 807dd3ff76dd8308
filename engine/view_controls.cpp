#include "engine/view_controls.h"

namespace {
std::unique_ptr<view_controls>& controls_slot() {
    static std::unique_ptr<view_controls> controls = std::make_unique<view_controls>();
    return controls;
}
}  // namespace

view_controls& current_controls() {
    return *controls_slot();
}

void set_current_controls(std::unique_ptr<view_controls> controls) {
    controls_slot() = controls ? std::move(controls) : std::make_unique<view_controls>();
}
