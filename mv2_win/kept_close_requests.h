// Keeps the close requests (the close box, the window manager's close) that top-level windows get while input
// is disabled, and makes them once input is back: the toolkit drops such a request on a disabled window.
#pragma once

#include <vector>

class kept_close_requests {
  public:
    kept_close_requests();
    // Closes each window asked to close, as the request would have, once the current event is handled.
    ~kept_close_requests();
    kept_close_requests(const kept_close_requests&) = delete;
    kept_close_requests& operator=(const kept_close_requests&) = delete;

  private:
    static int on_delete(void* hint, unsigned count, const void* params, void* self);

    unsigned long hook_ = 0;
    std::vector<void*> asked_;  // the toolkit widgets of the windows asked to close
};
