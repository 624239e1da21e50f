# The action vocabularies and their JSON payloads.
add_library(dbc_actions STATIC src/actions.cpp src/action_decode.cpp)
target_link_libraries(dbc_actions PUBLIC dbc_model vorn_actions nlohmann_json::nlohmann_json)

vorn_test(NAME actions_test LABEL unit SOURCES tests/actions_test.cpp LIBS dbc_actions)
