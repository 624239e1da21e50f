# The root widget and the program. Qt stays inside vorn_ui; this only links it.
if(NOT BUILD_UI)
  return()
endif()

add_library(dbc_views STATIC src/app.cpp)
target_link_libraries(dbc_views PUBLIC dbc_operations vorn_ui vorn_actions)

add_executable(db-client src/main.cpp)
target_link_libraries(db-client PRIVATE dbc_views)

vorn_test(NAME app_test LABEL ui SOURCES tests/app_test.cpp LIBS dbc_views TIMEOUT 180)
vorn_test(NAME app_e2e_test LABEL e2e SOURCES tests/e2e/app_e2e_test.cpp
  LIBS dbc_doc nlohmann_json::nlohmann_json TIMEOUT 180)
if(BUILD_TESTS)
  target_compile_definitions(app_e2e_test PRIVATE DB_CLIENT_BIN="$<TARGET_FILE:db-client>")
  target_include_directories(app_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/vorn_ui/tests/support)
  add_dependencies(app_e2e_test db-client)
endif()
