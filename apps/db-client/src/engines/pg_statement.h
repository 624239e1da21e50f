#pragma once
// Sending one statement and reading what it leaves on the connection, shared by the engine's run
// path.
#include <libpq-fe.h>

#include <string>

#include "core/result.h"
#include "engines/pg_libpq.h"

namespace db_client {

// Reads what a COPY statement exchanges so the session stays usable: data from the server is
// dropped, and data to the server is refused. Returns the first result that is not a COPY.
PgResultPtr settle_copy(PGconn* conn, PgResultPtr res);

// Sends `text` as Parse, Bind (binary results), Describe, Execute and Sync in one write: one
// round trip, while the parse still answers on its own, so a statement the server cannot prepare
// is told apart from one that fails while it runs. The parse's result comes first.
Result<void> send_statement(PGconn* conn, const std::string& text);

// Reads what is left up to the Sync's answer and leaves pipeline mode, so the connection is ready
// for the catalog reader and the next statement whatever happened.
void finish_statement(PGconn* conn);

}  // namespace db_client
