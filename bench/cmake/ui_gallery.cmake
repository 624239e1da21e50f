# UI framework: the gallery's first window (time from process start, peak RSS) and its idle CPU.
if(NOT BUILD_UI)
  return()
endif()
vorn_bench(NAME ui_gallery SOURCES ui_gallery.cpp LIBS)
if(BUILD_BENCH)
  target_compile_definitions(ui_gallery PRIVATE VORN_GALLERY="$<TARGET_FILE:vorn-gallery>")
  add_dependencies(ui_gallery vorn-gallery)
endif()
