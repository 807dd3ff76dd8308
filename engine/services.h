// The services the engine calls upwards, into the application shell: one struct, given whole by the
// application's wiring at start-up. Until then the standalone services answer as if no window existed.
#pragma once

#include <functional>
#include <string>

#include "foundation/service_holder.h"

struct engine_services {
    // The shell's modal notice (text, flag); returns when it is closed.
    std::function<void(const std::string& text, int flag)> message_dialog;

    template <class F>
    void each(F&& f) const {
        f("message_dialog", message_dialog);
    }
};

// The standalone services: a notice shows nowhere.
engine_services standalone_engine_services();

service_holder<engine_services>& engine_services_holder();

// The services in use.
inline const engine_services& engine_calls() {
    return engine_services_holder().get();
}
