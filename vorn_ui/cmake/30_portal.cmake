# File-save requests: the desktop portal's file chooser over D-Bus, with the framework's own
# dialog when no portal answers.
if(NOT BUILD_UI)
  return()
endif()

qt6_wrap_cpp(VORN_PORTAL_MOC ${CMAKE_CURRENT_SOURCE_DIR}/src/portal_waiter.h)
target_sources(vorn_ui PRIVATE
  src/portal.cpp
  src/portal_client.cpp
  src/portal_dbus.cpp
  src/portal_fallback.cpp
  ${VORN_PORTAL_MOC})

find_program(VORN_DBUS_DAEMON dbus-daemon)
vorn_test(NAME portal_test LABEL ui SOURCES tests/portal_test.cpp
  LIBS vorn_ui_internal Qt6::DBus TIMEOUT 60)
if(BUILD_TESTS)
  set_target_properties(portal_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(portal_test PRIVATE VORN_DBUS_DAEMON="${VORN_DBUS_DAEMON}")
endif()
