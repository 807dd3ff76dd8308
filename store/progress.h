// Progress listeners and the register of running downloads for the store's jobs and HTTP client; the types
// live in foundation because every job of the thread pool takes one.
#pragma once

#include "foundation/progress_listener.h"
