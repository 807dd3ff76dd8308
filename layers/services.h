// The services the data layers call upwards, into the application shell, and the one seam their refreshes
// pass through: one struct, given whole by the application's wiring at start-up. Until then the standalone
// services answer: refreshes go to the server gate and no window opens.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/service_holder.h"

class job;

struct layer_services {
    // Hands a layer's refresh job to the server gate (the connection monitor) without running it at once.
    // The job already holds its follow-up; it comes along so that whoever replaces the gate can run it.
    std::function<void(std::shared_ptr<job> update, std::shared_ptr<job> follow_up)> submit_refresh;
    // Opens (or brings to the front) the picture window of the webcam.
    std::function<void(const std::string& wcode)> open_webcam_window;
    // Runs the webcam editor for the webcam; the city code of the saved webcam, or empty when cancelled.
    std::function<std::string(const std::string& wcode)> run_edit_webcam;

    template <class F>
    void each(F&& f) const {
        f("submit_refresh", submit_refresh);
        f("open_webcam_window", open_webcam_window);
        f("run_edit_webcam", run_edit_webcam);
    }
};

// The server gate's submit, as the refreshes use it.
void submit_to_server_gate(std::shared_ptr<job> update, std::shared_ptr<job> follow_up);

// The standalone services: refreshes to the server gate, no webcam window and no editor.
layer_services standalone_layer_services();

service_holder<layer_services>& layer_services_holder();

// The services in use.
inline const layer_services& layer_calls() {
    return layer_services_holder().get();
}
