# Whether editor SQL may run at once or waits for confirmation.
add_library(dbc_classify STATIC src/classify.cpp)
target_include_directories(dbc_classify PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
vorn_test(NAME classify_test LABEL unit SOURCES tests/classify_test.cpp LIBS dbc_classify)
