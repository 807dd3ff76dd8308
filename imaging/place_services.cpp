/*
 * Keeps a single process-wide place_services in a static created on first use; handing services in
 * replaces it and marks it as handed in.
 */
#include "imaging/place_services.h"

namespace {

struct held_services {
    place_services services;
    bool handed_in = false;
};

held_services& held() {
    static held_services h;
    return h;
}

}  // namespace

place_services& places() {
    return held().services;
}

void hand_in_place_services(place_services services) {
    held().services = std::move(services);
    held().handed_in = true;
}

bool place_services_handed_in() {
    return held().handed_in;
}
