#include "layers/wiring.h"

#include "engine/hooks.h"
#include "imaging/hooks.h"
#include "layers/fire_iceberg_layers.h"
#include "layers/quake_layer.h"
#include "layers/volcano_layer.h"
#include "layers/webcam_layer.h"
#include "layers/wildfire_layer.h"
#include "store/app_settings.h"

void install_layer_hooks() {
    namespace eh = engine_hooks;
    eh::load_quakes = quake::load_quakes;
    eh::unload_quakes = quake::unload_quakes;
    eh::load_volcanoes = volcano::load_volcanoes;
    eh::unload_volcanoes = volcano::unload_volcanoes;
    eh::load_webcams = webcams::load_webcams;
    eh::unload_webcams = webcams::unload_webcams;
    eh::load_icebergs = iceberg::load_icebergs;
    eh::unload_icebergs = iceberg::unload_icebergs;
    eh::load_fires = fire::load_fires;
    eh::unload_fires = fire::unload_fires;
    eh::load_wildfires = wildfire::load_wildfires;
    eh::unload_wildfires = wildfire::unload_wildfires;
    eh::webcams_shown = [] { return show_webcams; };
    eh::request_webcam_update = webcams::request_update;

    namespace ih = imaging_hooks;
    ih::load_quakes = quake::load_quakes;
    ih::unload_quakes = quake::unload_quakes;
    ih::load_webcams = webcams::load_webcams;
    ih::unload_webcams = webcams::unload_webcams;
    ih::load_volcanoes = volcano::load_volcanoes;
    ih::unload_volcanoes = volcano::unload_volcanoes;
    ih::load_icebergs = iceberg::load_icebergs;
    ih::unload_icebergs = iceberg::unload_icebergs;
    ih::load_fires = fire::load_fires;
    ih::unload_fires = fire::unload_fires;
}
