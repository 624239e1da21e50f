#pragma once
// Where per-user files go, after the XDG base-directory rules: the variable's folder when it holds
// an absolute path (relative ones are ignored, as the rules say), else the fallback under $HOME.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vorn_ui {

// xdg_dir("XDG_DATA_HOME", ".local/share"); nothing when neither the variable nor HOME helps.
inline std::optional<std::filesystem::path> xdg_dir(const char* variable,
                                                    std::string_view under_home) {
  if (const char* dir = std::getenv(variable); dir && *dir == '/')
    return std::filesystem::path(dir);
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / under_home;
  return std::nullopt;
}

}  // namespace vorn_ui
