/*
 * Provides the standalone services and the single holder, which starts from them on first use.
 */
#include "engine/services.h"

engine_services standalone_engine_services() {
    engine_services s;
    s.message_dialog = [](const std::string&, int) {};
    return s;
}

service_holder<engine_services>& engine_services_holder() {
    static service_holder<engine_services> holder(standalone_engine_services());
    return holder;
}
