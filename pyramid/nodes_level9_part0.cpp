// Row-node types of level 9, columns 0 to 127, and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(9, 0)
