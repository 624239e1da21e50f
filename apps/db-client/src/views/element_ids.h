#pragma once
// Element identifiers: the keys of the accessibility tree, the targets of semantic actions and the
// handles automation uses. Values inside an identifier are taken as they are (a connection's UUID
// text, catalog names exactly as the engine returned them).
#include <string>
#include <string_view>

#include "core/model.h"

namespace db_client::element_id {

inline constexpr std::string_view SIDEBAR = "db.sidebar";
inline constexpr std::string_view CONNECTIONS = "db.connections";
inline constexpr std::string_view CONNECTION_PREFIX = "db.connection:";
inline constexpr std::string_view CONNECTION_REMOVE_PREFIX = "db.connection.remove:";
inline constexpr std::string_view NEW_CONNECTION = "db.new-connection";
inline constexpr std::string_view SCHEMA_TREE = "db.schema-tree";
inline constexpr std::string_view SCHEMA_PREFIX = "db.schema:";
inline constexpr std::string_view TABLE_PREFIX = "db.table:";
inline constexpr std::string_view WORKSPACE = "db.workspace";
inline constexpr std::string_view TABS = "db.tabs";
inline constexpr std::string_view TAB_QUERY = "db.tab:query";
inline constexpr std::string_view TAB_DATA = "db.tab:data";
inline constexpr std::string_view TAB_STRUCTURE = "db.tab:structure";
inline constexpr std::string_view TAB_PANEL = "db.tab-panel";
inline constexpr std::string_view QUERY_TOOLBAR = "db.query-toolbar";
inline constexpr std::string_view QUERY_RUN = "db.query.run";
inline constexpr std::string_view QUERY_SNIPPETS = "db.query.snippets";
inline constexpr std::string_view EDITOR_SQL = "db.editor.sql";
inline constexpr std::string_view CODE_EDITOR = "sql-editor";  // the CodeEditor's own identifier
inline constexpr std::string_view QUERY_RESULTS = "db.query-results";
inline constexpr std::string_view STATUS = "db.status";
inline constexpr std::string_view SIDEBAR_TOGGLE = "db.sidebar.toggle";
inline constexpr std::string_view QUERY_DIVIDER = "db.query-divider";
inline constexpr std::string_view QUERY_RESIZE_MENU = "db.query-resize-menu";
inline constexpr std::string_view INCREASE_QUERY_HEIGHT = "db.increase-query-height";
inline constexpr std::string_view DECREASE_QUERY_HEIGHT = "db.decrease-query-height";
inline constexpr std::string_view RESET_QUERY_HEIGHT = "db.reset-query-height";
inline constexpr std::string_view MODAL_PREFIX = "db.modal.";

// A NUL separates schema and table, so no character of either name can make two tables meet.
inline constexpr char TABLE_SEPARATOR = '\0';

std::string connection(const Uuid& id);
std::string connection_remove(const Uuid& id);
std::string schema(std::string_view name);
std::string table(std::string_view schema, std::string_view table);

}  // namespace db_client::element_id
