# Persistent collaborative document store (plain C++, no Qt): built with or without BUILD_UI
# because the application's Qt-free core links it.
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET GLOBAL libcrypto)
pkg_check_modules(ZLIB_PC REQUIRED IMPORTED_TARGET GLOBAL zlib)

add_library(vorn_doc STATIC
  src/doc/actor.cpp
  src/doc/codec.cpp
  src/doc/document.cpp
  src/doc/document_changes.cpp
  src/doc/json.cpp
  src/doc/splice_diffed.cpp
  src/doc/log_format.cpp
  src/doc/sequence.cpp
  src/doc/store.cpp
  src/doc/load.cpp)
target_include_directories(vorn_doc PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/doc)
target_link_libraries(vorn_doc PRIVATE PkgConfig::LIBCRYPTO PkgConfig::ZLIB_PC
                               PUBLIC Threads::Threads)

# Inspector: prints a document directory as JSON.
add_executable(vorn-doc src/doc/vorn_doc_main.cpp)
target_link_libraries(vorn-doc PRIVATE vorn_doc)

vorn_test(NAME doc_document_test LABEL unit
  SOURCES tests/doc_document_test.cpp LIBS vorn_doc)
vorn_test(NAME doc_merge_test LABEL unit
  SOURCES tests/doc_merge_test.cpp LIBS vorn_doc)
vorn_test(NAME doc_store_test LABEL unit
  SOURCES tests/doc_store_test.cpp LIBS vorn_doc nlohmann_json::nlohmann_json)
if(BUILD_TESTS)
  target_compile_definitions(doc_store_test PRIVATE VORN_DOC_TOOL="$<TARGET_FILE:vorn-doc>")
  add_dependencies(doc_store_test vorn-doc)
endif()
