#pragma once
// Built-in sample content: the sample profile and database, demonstration
// profiles, the sample query and the editor's snippets.
#include <span>
#include <string_view>

#include "core/model.h"

namespace db_client {

struct Snippet {
  std::string_view name;
  std::string_view sql;
};

// The in-memory SQLite sample; a fresh id at every call.
ConnectionProfile sample_profile();
// "Analytics · prod" (PostgreSQL) and "Shop · staging" (MySQL); never
// connected.
ConnectionProfile analytics_profile();
ConnectionProfile shop_profile();

std::string_view sample_query();
std::span<const Snippet> sample_snippets();

// Run in this order, each as one batch, on a fresh in-memory database.
std::string_view sample_schema_script();
std::string_view sample_data_script();

// Statements the start-up modes leave waiting for confirmation.
std::string_view sample_drop_statement();
std::string_view sample_delete_statement();

}  // namespace db_client
