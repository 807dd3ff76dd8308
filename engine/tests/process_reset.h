// What a process of the program leaves behind when it ends, undone, so that the next start in the same test
// or benchmark process begins afresh.
#pragma once

#include "engine/engine_startup.h"
#include "foundation/db/database.h"
#include "store/app_settings.h"
#include "store/connection_monitor.h"
#include "store/feed_requests.h"
#include "store/links.h"
#include "store/server_session.h"

// save: the engine stores its settings on the way out, as the program's exit does.
inline void end_process_run(bool save) {
    engine_shutdown(save);
    connection_monitor::destroy_instance();
    forget_feeds();
    reset_session();
    reset_links();
    db::close_all_connections();
    reset_app_settings_variables();
    connection_state = conn_none;
}
