add_library(dbc_pg STATIC src/engine_pg.cpp)
target_link_libraries(dbc_pg PUBLIC dbc_model PRIVATE PkgConfig::LIBPQ nlohmann_json::nlohmann_json)
