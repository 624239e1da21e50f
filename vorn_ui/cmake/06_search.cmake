# Command-search catalog (plain C++, no Qt): built with or without BUILD_UI so the
# thread-sanitised unit run covers its concurrent publish and query paths.
add_library(vorn_search STATIC
  src/search_text.cpp
  src/search_index.cpp
  src/search_catalog.cpp)
target_include_directories(vorn_search PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(vorn_search PUBLIC vorn_actions Threads::Threads)

vorn_test(NAME search_test LABEL unit SOURCES tests/search_test.cpp LIBS vorn_search)
