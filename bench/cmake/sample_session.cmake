# Start-up of the sample workspace's session.
vorn_bench(NAME sample_session SOURCES sample_session.cpp LIBS dbc_session)
