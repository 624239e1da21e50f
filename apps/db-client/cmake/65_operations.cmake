# The root state without drawing: operations, tracked operations, connection changes, the
# editor's run path with confirmation, the export and the per-frame sync; and the start-up modes.
add_library(dbc_operations STATIC src/operations.cpp src/startup.cpp)
target_link_libraries(dbc_operations PUBLIC dbc_session dbc_doc dbc_classify dbc_csv_export)
vorn_test(NAME operations_test LABEL unit SOURCES tests/operations_test.cpp
  LIBS dbc_operations TIMEOUT 180)
vorn_test(NAME startup_test LABEL unit SOURCES tests/startup_test.cpp LIBS dbc_operations)
