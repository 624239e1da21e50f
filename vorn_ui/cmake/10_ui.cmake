# The framework core on Qt 6: window, frame loop, widget protocol, scene, text, theme, small
# widgets, accessibility bridge and automation socket. Qt stays inside src/.
if(NOT BUILD_UI)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Gui Widgets DBus)

add_library(vorn_ui STATIC
  src/access.cpp
  src/access_bridge.cpp
  src/automation_server.cpp
  src/button.cpp
  src/context_menu.cpp
  src/empty_state.cpp
  src/event_names.cpp
  src/event_translate.cpp
  src/flap_state.cpp
  src/font_text_renderer.cpp
  src/frame_driver.cpp
  src/geometry.cpp
  src/icon.cpp
  src/launch.cpp
  src/layout.cpp
  src/qt_scene.cpp
  src/scene.cpp
  src/status_bubble.cpp
  src/text.cpp
  src/theme.cpp
  src/theme_desktop.cpp
  src/widget.cpp
  src/window.cpp)
target_include_directories(vorn_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                   PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(vorn_ui PRIVATE Qt6::Gui Qt6::Widgets Qt6::DBus nlohmann_json::nlohmann_json
                              PUBLIC Threads::Threads)
# Tests and benchmarks reach the Qt side (window, painter back end) through src/.
add_library(vorn_ui_internal INTERFACE)
target_include_directories(vorn_ui_internal INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(vorn_ui_internal INTERFACE vorn_ui Qt6::Gui Qt6::Widgets)

add_executable(vorn-gallery examples/gallery/main.cpp examples/gallery/gallery.cpp)
target_link_libraries(vorn-gallery PRIVATE vorn_ui nlohmann_json::nlohmann_json)

# Command-line client of the automation socket (scripts, README screenshot command).
add_executable(vorn-ui-ctl src/ctl_main.cpp)
target_link_libraries(vorn-ui-ctl PRIVATE nlohmann_json::nlohmann_json)

vorn_test(NAME ui_core_test LABEL ui
  SOURCES tests/geometry_theme_test.cpp tests/scene_text_test.cpp tests/layout_test.cpp
          tests/frame_loop_test.cpp tests/widgets_test.cpp tests/launch_args_test.cpp
  LIBS vorn_ui_internal)
vorn_test(NAME ui_window_test LABEL ui
  SOURCES tests/window_test.cpp tests/access_bridge_test.cpp
  LIBS vorn_ui_internal)
vorn_test(NAME ui_automation_test LABEL ui
  SOURCES tests/automation_test.cpp
  LIBS nlohmann_json::nlohmann_json TIMEOUT 180)
if(BUILD_TESTS)
  target_compile_definitions(ui_automation_test PRIVATE VORN_GALLERY="$<TARGET_FILE:vorn-gallery>")
  target_include_directories(ui_automation_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
  add_dependencies(ui_automation_test vorn-gallery)
endif()
