# PostgreSQL engine: a million-row run() against psql, and catalog reads of 100 and 1,000 tables.
vorn_bench(NAME pg_engine SOURCES pg_engine.cpp LIBS dbc_pg)
