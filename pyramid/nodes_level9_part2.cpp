// Row-node types of level 9, columns 256 to 383, and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(9, 2)
