# Both action payload decoders. Their sources are compiled into the target itself, and
# nothing on that path needs <expected>, so the libFuzzer build works with clang 14.
vorn_fuzz(NAME actions_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/fuzz/actions_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/apps/db-client/src/actions.cpp
          ${PROJECT_SOURCE_DIR}/apps/db-client/src/action_decode.cpp
          ${PROJECT_SOURCE_DIR}/apps/db-client/src/model.cpp
  LIBS nlohmann_json::nlohmann_json
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/actions)
foreach(t actions_fuzz actions_fuzz_replay)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/apps/db-client/src
                                            ${PROJECT_SOURCE_DIR}/vorn_actions/include
                                            ${PROJECT_SOURCE_DIR}/vorn_ui/include)
  endif()
endforeach()
