// Row-node types of level 7 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(7, 0)
