# Text widgets: the SQL code editor and the single-line text input, on one editing core.
if(NOT BUILD_UI)
  return()
endif()

target_sources(vorn_ui PRIVATE
  src/code_editor.cpp
  src/code_editor_draw.cpp
  src/code_editor_input.cpp
  src/sql_highlight.cpp
  src/text_edit_commands.cpp
  src/text_edit_core.cpp
  src/text_input.cpp
  src/text_line_geometry.cpp
  src/text_object.cpp)
# The editor binds to text objects of the persistent document.
target_link_libraries(vorn_ui PUBLIC vorn_doc)

vorn_test(NAME code_editor_test LABEL ui
  SOURCES tests/code_editor_test.cpp tests/text_edit_core_test.cpp tests/sql_highlight_test.cpp
  LIBS vorn_ui_internal)
vorn_test(NAME text_input_test LABEL ui
  SOURCES tests/text_input_test.cpp
  LIBS vorn_ui_internal)
