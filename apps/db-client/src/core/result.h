#pragma once
// Failures are values: a message text the user can read. The application speaks the framework's
// one failure shape (vorn_ui/result.h) under its own names.
//
//   Result<size_t> write(...);          // the value, or the message
//   return fail("CSV export failed");   // from a function returning any Result
//   auto rows = DBC_TRY(read(...));     // the value, or return the failure to our caller
#include "vorn_ui/result.h"

namespace db_client {

using vorn_ui::fail;
using vorn_ui::Result;

}  // namespace db_client

// Evaluates `expr` once; on failure returns its message from the enclosing function (whose
// Result may hold another value type), otherwise yields the value.
#define DBC_TRY(expr) VORN_TRY(expr)
