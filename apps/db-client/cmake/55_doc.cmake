# The client's layout inside the persistent document, and DbAction as a dispatchable action.
add_library(dbc_doc STATIC src/doc.cpp src/persisted_action.cpp)
target_link_libraries(dbc_doc PUBLIC dbc_actions vorn_actions vorn_doc)

vorn_test(NAME doc_test LABEL unit SOURCES tests/doc_test.cpp LIBS dbc_doc)
