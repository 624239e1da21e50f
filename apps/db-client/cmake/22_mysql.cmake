# MySQL/MariaDB engine on MariaDB Connector/C.
add_library(dbc_mysql STATIC src/engine_mysql.cpp src/mysql_catalog.cpp src/mysql_value.cpp)
target_link_libraries(dbc_mysql PUBLIC dbc_model PRIVATE PkgConfig::MARIADB)

vorn_test(NAME engine_mysql_test LABEL mysql SOURCES tests/engine_mysql_test.cpp
  LIBS dbc_mysql PkgConfig::MARIADB TIMEOUT 180)
vorn_test(NAME mysql_value_test LABEL unit SOURCES tests/mysql_value_test.cpp
  LIBS dbc_mysql PkgConfig::MARIADB)
