// Row-node types of level 6 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(6, 0)
