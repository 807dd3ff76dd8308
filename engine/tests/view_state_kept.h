// Keeps, for the life of a test, the camera and the pyramid's place under it (each level's offset and
// column pair, the animations' offsets and frames, the overlays shown) and the night side's shading: every
// render and every turn of the globe moves them, and a test that reads texels by longitude needs them where
// it put them.
#pragma once

#include "engine/camera_state.h"
#include "engine/level_sector.h"
#include "engine/lookup_node_level0.h"
#include "foundation/tests/kept_values.h"
#include "store/app_settings.h"

class view_state_kept : public kept_values {
  public:
    view_state_kept() {
        keep(camera_rotation, camera_tilt, camera_altitude, zoom_position, auto_rotation_speed,
             auto_rotating);
        for (int& offset : level_offset)
            keep(offset);
        for (int& pair : level_pair)
            keep(pair);
        keep(cloud_offset, sst_offset, cloud_frame, sst_frame, cloud_frames, sst_frames, overlay_flags);
        keep(shadows, manual_sun, shadow_darkness, shadow_darkness_f, night_shade_slope, night_shade_base);
    }
};
