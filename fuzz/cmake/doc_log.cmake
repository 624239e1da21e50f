# Loading a document log: record framing, change decoding and applying.
set(doc_log_libs vorn_doc)
if(BUILD_FUZZ)
  # Instrument the store itself, not only the driver, so the fuzzer sees coverage inside it.
  get_target_property(doc_srcs vorn_doc SOURCES)
  get_target_property(doc_dir vorn_doc SOURCE_DIR)
  list(TRANSFORM doc_srcs PREPEND ${doc_dir}/)
  add_library(vorn_doc_fuzzcov STATIC ${doc_srcs})
  target_compile_options(vorn_doc_fuzzcov PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  target_include_directories(vorn_doc_fuzzcov PUBLIC ${doc_dir}/include PRIVATE ${doc_dir}/src/doc)
  target_link_libraries(vorn_doc_fuzzcov PRIVATE PkgConfig::LIBCRYPTO PkgConfig::ZLIB_PC
                                         PUBLIC Threads::Threads)
  # The libFuzzer binary takes the instrumented copy; the corpus replay the ordinary library.
  set(doc_log_libs
      "$<IF:$<STREQUAL:$<TARGET_PROPERTY:NAME>,doc_log_fuzz>,vorn_doc_fuzzcov,vorn_doc>")
endif()
vorn_fuzz(NAME doc_log_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/doc_log_fuzz.cpp
  LIBS ${doc_log_libs}
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/doc_log)
