/*
 * Shared steps of a layer's life: a refresh that wraps the layer's package import and rebuild into
 * jobs for the layer services, a guarded table read, and the overlay bit switch with its tile
 * refresh.
 */
#include "layers/refresh_cycle.h"

#include "engine/camera_state.h"
#include "engine/earth_state.h"
#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "layers/services.h"
#include "platform/os/cursor.h"
#include "store/feed_requests.h"
#include "store/links.h"

void submit_layer_refresh(const std::string& link_id, package_importer importer,
                          std::function<void()> rebuild, bool force) {
    // The same follow-up goes both into the update job and, through the callback, to
    // submit_refresh.
    auto follow_up = std::make_shared<layer_reload_job>(std::move(rebuild));
    ask_feed(std::make_shared<package_update_job>(get_link(link_id), std::move(importer), follow_up, force),
             [follow_up](std::shared_ptr<package_update_job> update) {
                 layer_calls().submit_refresh(std::move(update), follow_up);
             });
}

void read_tables(const std::function<void()>& reading) {
    try {
        reading();
    } catch (const db::db_error& e) {
        // Only db_error is caught; any other exception leaves this function.
        report_error(e.what());
    }
}

void switch_layer_overlay(int bit, bool on) {
    set_cursor_kind(cursor_kind::wait);
    // Before the engine's state exists there are no tiles to burn again: the bit is only noted.
    if (earth_state::existing())
        set_overlay_flag(bit, on);
    else
        overlay_flags = on ? (overlay_flags | bit) : (overlay_flags & ~bit);
    set_cursor_kind(cursor_kind::arrow);
    redraw_needed = true;
}

void refresh_layer_overlay() {
    // Without the engine's state there are no tiles to ask for, so nothing happens.
    if (earth_state::existing()) refresh_overlay_tiles();
}
