# Domain model, sample content, results and catalog model.
add_library(dbc_model STATIC src/model.cpp src/sample.cpp src/results.cpp)
target_include_directories(dbc_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(dbc_model PUBLIC Threads::Threads)
vorn_test(NAME model_test LABEL unit SOURCES tests/model_test.cpp LIBS dbc_model)
vorn_test(NAME results_test LABEL unit SOURCES tests/results_test.cpp LIBS dbc_model)
vorn_test(NAME sample_test LABEL unit SOURCES tests/sample_test.cpp LIBS dbc_model)
