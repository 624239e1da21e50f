add_library(dbc_mysql STATIC src/engine_mysql.cpp)
target_link_libraries(dbc_mysql PUBLIC dbc_model PRIVATE PkgConfig::MARIADB)
