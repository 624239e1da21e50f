# Typing into the persistent document and loading it cold.
vorn_bench(NAME doc_store_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/doc_store.cpp LIBS vorn_doc)
