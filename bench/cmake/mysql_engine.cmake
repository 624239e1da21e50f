# MySQL engine: a million-row run() against the mariadb client, and catalog reads.
vorn_bench(NAME mysql_engine SOURCES mysql_engine.cpp LIBS dbc_mysql)
