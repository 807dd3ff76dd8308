// Row-node types of level 5 and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(5, 0)
