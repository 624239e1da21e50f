# SQLite engine: a capped 1001-row run() and the catalog read of a 1,000-table file.
vorn_bench(NAME sqlite_engine SOURCES sqlite_engine.cpp LIBS dbc_sqlite)
