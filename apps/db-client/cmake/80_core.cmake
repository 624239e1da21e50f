# Everything of the application that needs no desktop: model, engines, worker, session,
# classification, CSV export, document layout, action vocabulary and operations. None of
# these links vorn_ui's Qt library; the views build on this.
add_library(db_client_core INTERFACE)
target_link_libraries(db_client_core INTERFACE
  dbc_model dbc_sqlite dbc_pg dbc_mysql dbc_worker dbc_session dbc_actions dbc_doc
  dbc_classify dbc_csv_export dbc_operations)
