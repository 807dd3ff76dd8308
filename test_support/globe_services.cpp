// The start-up's order: the session before the workers that download through it, the row builders last.
#include "test_support/globe_services.h"

#include "foundation/thread_pool.h"
#include "imaging/text_rasteriser.h"
#include "pyramid/row_builder.h"
#include "store/connection_monitor.h"
#include "store/internet_session.h"
#include "store/links.h"
#include "store/server_session.h"

namespace test_support {

void start_globe_services() {
    open_internet_session_with({});
    thread_pool::instance().set_thread_count(6);
    freetype_init();
    install_row_builders();
}

void stop_globe_services() {
    connection_monitor::destroy_instance();
    destroy_thread_pool();
    close_internet_handles();
    reset_session();
    reset_links();
    freetype_done();
}

void install_pyramid_row_builders() {
    install_row_builders();
}

}  // namespace test_support
