# PostgreSQL engine on libpq, with our own binary array and numeric decoders.
add_library(dbc_pg STATIC src/engine_pg.cpp src/engine_pg_catalog.cpp src/pg_decode.cpp
  src/pg_types.cpp)
target_link_libraries(dbc_pg PUBLIC dbc_model PRIVATE PkgConfig::LIBPQ nlohmann_json::nlohmann_json)
vorn_test(NAME pg_decode_test LABEL unit SOURCES tests/pg_decode_test.cpp LIBS dbc_pg)
vorn_test(NAME engine_pg_test LABEL pg SOURCES tests/engine_pg_test.cpp
  LIBS dbc_pg PkgConfig::LIBPQ TIMEOUT 180)
