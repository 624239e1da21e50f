# The program. For now a console placeholder that prints the sample query's result.
add_executable(db-client src/main.cpp)
target_link_libraries(db-client PRIVATE dbc_sqlite)
