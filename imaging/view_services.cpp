/*
 * Constructed on the first call; every later call returns that object.
 */
#include "imaging/view_services.h"

view_services& no_view() {
    static no_view_services none;
    return none;
}
