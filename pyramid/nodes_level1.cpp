// Row-node types of level 1 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(1, 0)
