# Action payload decoding and document-action dispatch.
vorn_bench(NAME actions_bench SOURCES actions.cpp LIBS dbc_doc)
