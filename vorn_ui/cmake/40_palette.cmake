# The command palette: search over the application's providers and invocation of the chosen
# action, hosted over the window's root.
if(NOT BUILD_UI)
  return()
endif()

target_sources(vorn_ui PRIVATE
  src/palette.cpp
  src/palette_draw.cpp
  src/palette_host.cpp)
target_link_libraries(vorn_ui PUBLIC vorn_search)

vorn_test(NAME palette_test LABEL ui SOURCES tests/palette_test.cpp
  LIBS vorn_ui_internal vorn_search)
