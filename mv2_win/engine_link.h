// The calls the shell makes on the globe engine: start-up and shutdown, and what the globe view forwards
// (size, mouse, wheel, keys, activation). Collected here so that the windows depend on one seam.
#pragma once

#include "foundation/geometry.h"
#include "platform/os/hooks.h"

class CEarthView;

namespace engine_link {

// The engine's start-up for the mode; false when it failed (it has told the user itself).
bool startup(int mode);
// Safe when the start-up never ran, failed, or when called twice.
void shutdown(bool save);
// Ends a running start-up's wait on the server; the start-up then fails.
void cancel_startup();
bool startup_cancelled();
// A cancelled start-up left a server request running on its thread.
bool startup_left_work_running();

// The engine core for the view, made while the view is created; released with the view.
void create_core(CEarthView& view);
void destroy_core();
bool has_core();

void set_view_size(int width, int height);
// The size the engine renders at (the last one given), (0, 0) before the first.
point view_size();
void mouse_down(point p, bool zoom_in_tool);
void mouse_drag(point p);
void mouse_up(point p);
void zoom_with_keys(bool zoom_in);
// The Escape key in the view; true when it closed something the view showed.
bool escape_key();
void nudge_auto_rotation(bool right);
void update_sprites();
void activate();
void deactivate();
// The cursor kind the engine's hover handling last chose.
::cursor_kind cursor_kind();

}  // namespace engine_link
