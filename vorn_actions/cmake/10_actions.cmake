# Action framework: encoded actions, registry, specs, addresses and the dispatching host.
add_library(vorn_actions STATIC
  src/action_address.cpp
  src/action_args.cpp
  src/action_spec.cpp
  src/host.cpp
  src/humanize.cpp
  src/registry.cpp)
target_include_directories(vorn_actions PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(vorn_actions PUBLIC vorn_doc nlohmann_json::nlohmann_json)

vorn_test(NAME vorn_actions_test LABEL unit
  SOURCES tests/action_address_test.cpp tests/action_spec_test.cpp tests/host_test.cpp
  LIBS vorn_actions)
