# Both action payload decoders. The sources are compiled into the target itself so the
# libFuzzer build needs nothing else of the application.
set(ACTIONS_FUZZ_SOURCES
  ${PROJECT_SOURCE_DIR}/fuzz/actions_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/apps/db-client/src/actions.cpp
  ${PROJECT_SOURCE_DIR}/apps/db-client/src/action_decode.cpp
  ${PROJECT_SOURCE_DIR}/apps/db-client/src/model.cpp
  ${PROJECT_SOURCE_DIR}/vorn_actions/src/encoded_action.cpp)
vorn_fuzz(NAME actions_fuzz SOURCES ${ACTIONS_FUZZ_SOURCES}
  LIBS nlohmann_json::nlohmann_json
  CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/actions)
foreach(t actions_fuzz actions_fuzz_replay)
  if(TARGET ${t})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/apps/db-client/src
                                            ${PROJECT_SOURCE_DIR}/vorn_actions/include)
  endif()
endforeach()
# libstdc++ 12 hides std::expected from clang releases that report an older concepts
# level; clang 16 and later compile it once told the level it actually supports.
if(TARGET actions_fuzz AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  target_compile_options(actions_fuzz PRIVATE -D__cpp_concepts=202002L -Wno-macro-redefined)
endif()
