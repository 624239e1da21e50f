# Text widgets: typing one character at the end of a 10,000-line SQL text and drawing the visible
# part (recorded, and painted by the painter back end); opening that text.
if(NOT BUILD_UI)
  return()
endif()
vorn_bench(NAME code_editor SOURCES code_editor.cpp LIBS vorn_ui_internal)
