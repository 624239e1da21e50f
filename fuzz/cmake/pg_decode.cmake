# Fuzz targets for the PostgreSQL array and numeric decoders. They compile the
# decoder sources directly (not the dbc_* libraries) so a clang build needs
# nothing beyond these files, the text helpers and nlohmann-json.
set(_dbc_src ${PROJECT_SOURCE_DIR}/apps/db-client/src)
add_library(fuzz_pg_decode INTERFACE)
target_sources(fuzz_pg_decode INTERFACE ${_dbc_src}/pg_decode.cpp ${_dbc_src}/results.cpp)
target_include_directories(fuzz_pg_decode INTERFACE ${_dbc_src})
target_link_libraries(fuzz_pg_decode INTERFACE nlohmann_json::nlohmann_json)

vorn_fuzz(NAME pg_array_fuzz SOURCES pg_array_fuzz.cpp LIBS fuzz_pg_decode
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pg_array)
vorn_fuzz(NAME pg_numeric_fuzz SOURCES pg_numeric_fuzz.cpp LIBS fuzz_pg_decode
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pg_numeric)
