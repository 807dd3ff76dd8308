// Row-node types of level 9, columns 384 to 511, and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(9, 3)
