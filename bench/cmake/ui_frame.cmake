# UI framework: a frame of 5,000 recorded commands painted by the painter back end at 1280×800.
if(NOT BUILD_UI)
  return()
endif()
vorn_bench(NAME ui_frame SOURCES ui_frame.cpp LIBS vorn_ui_internal)
