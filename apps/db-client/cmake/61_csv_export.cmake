# Writing a query result as a CSV file.
add_library(dbc_csv_export STATIC src/csv_export.cpp)
target_link_libraries(dbc_csv_export PUBLIC dbc_model)
vorn_test(NAME csv_export_test LABEL unit SOURCES tests/csv_export_test.cpp LIBS dbc_csv_export)
