/*
 * Standalone layer services that answer until the holder is given others: refreshes go straight to
 * the server gate, and the webcam calls do nothing.
 */
#include "layers/services.h"

#include <utility>

#include "foundation/job.h"
#include "store/connection_monitor.h"

void submit_to_server_gate(std::shared_ptr<job> update, std::shared_ptr<job>) {
    // The follow-up is ignored here because the update job already carries it.
    submit_server_job(std::move(update), false);
}

layer_services standalone_layer_services() {
    layer_services s;
    s.submit_refresh = submit_to_server_gate;
    s.open_webcam_window = [](const std::string&) {};
    s.run_edit_webcam = [](const std::string&) { return std::string(); };
    return s;
}

service_holder<layer_services>& layer_services_holder() {
    static service_holder<layer_services> holder(standalone_layer_services());
    return holder;
}
