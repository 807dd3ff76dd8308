// The 37 tables of the local database: created at every start-up and after a database reset, only where
// missing, so existing tables and their rows stay as they are.
#pragma once

#include "foundation/db/connection.h"

// Creates every missing table in one transaction on the given connection. A failure rolls the whole call
// back and goes to the error stream; start-up carries on.
void create_schema(db::connection& conn);

// Drops all 37 tables in one transaction on the calling thread's connection; drops nothing when any one of
// them is missing.
void drop_schema();
