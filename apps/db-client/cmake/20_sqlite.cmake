add_library(dbc_sqlite STATIC src/engine_sqlite.cpp)
target_link_libraries(dbc_sqlite PUBLIC dbc_model PkgConfig::SQLITE3)
