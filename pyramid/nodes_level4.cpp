// Row-node types of level 4 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(4, 0)
