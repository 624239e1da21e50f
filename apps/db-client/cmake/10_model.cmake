# Domain model, sample content, results and catalog model.
add_library(dbc_model STATIC src/model.cpp src/sample.cpp src/results.cpp)
target_include_directories(dbc_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(dbc_model PUBLIC Threads::Threads)
