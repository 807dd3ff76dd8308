// The database access layer in one include: connections, statements, the per-thread registry, db_error and
// the full-disk notice.
#pragma once

#include "foundation/db/connection.h"
#include "foundation/db/db_error.h"
#include "foundation/db/no_room.h"
#include "foundation/db/registry.h"
#include "foundation/db/statement.h"
#include "foundation/db/work_gate.h"
