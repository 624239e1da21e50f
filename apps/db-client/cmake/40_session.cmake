# The session: connections, catalog, results, history and the query lifecycle.
add_library(dbc_session STATIC src/session.cpp)
target_link_libraries(dbc_session PUBLIC dbc_worker)
vorn_test(NAME session_test LABEL unit SOURCES tests/session_test.cpp LIBS dbc_session)
