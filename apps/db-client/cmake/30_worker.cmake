# The database worker thread, its channels and command protocol.
add_library(dbc_worker STATIC src/worker.cpp)
target_link_libraries(dbc_worker PUBLIC dbc_sqlite dbc_pg dbc_mysql Threads::Threads)
vorn_test(NAME worker_test LABEL unit SOURCES tests/worker_test.cpp LIBS dbc_worker)
vorn_test(NAME channel_test LABEL unit SOURCES tests/channel_test.cpp LIBS dbc_worker)
