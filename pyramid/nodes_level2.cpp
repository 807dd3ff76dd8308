// Row-node types of level 2 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(2, 0)
