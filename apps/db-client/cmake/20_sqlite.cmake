add_library(dbc_sqlite STATIC src/engine_sqlite.cpp)
target_link_libraries(dbc_sqlite PUBLIC dbc_model PkgConfig::SQLITE3)
vorn_test(NAME engine_sqlite_test LABEL unit SOURCES tests/engine_sqlite_test.cpp LIBS dbc_sqlite)
