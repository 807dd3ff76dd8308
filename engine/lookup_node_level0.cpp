/*
 * Both start on buffer 0, the only frame that exists before the history animation writes them.
 */
#include "engine/lookup_node_level0.h"

int cloud_frame = 0;
int sst_frame = 0;
