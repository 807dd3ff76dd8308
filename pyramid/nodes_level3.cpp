// Row-node types of level 3 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(3, 0)
