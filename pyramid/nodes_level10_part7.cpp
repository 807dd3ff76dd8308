// Row-node types of level 10, columns 896 to 1023, and their factory tables.
#include "pyramid/node_part.h"

PYRAMID_DEFINE_PART(10, 7)
