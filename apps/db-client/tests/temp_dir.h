/*
 * Gives one test a scratch directory. The constructor creates it under the system temp directory
 * with a name built from the process id and a random UUID, so concurrent test processes do not
 * collide. The destructor removes it recursively, using an error_code so failures are ignored
 * instead of thrown. Copying is deleted so that only one owner removes it.
 */
#pragma once
// A fresh directory for one test, removed with everything in it afterwards.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "model.h"

namespace db_client {

class TempDir {
 public:
  TempDir()
      : m_path(std::filesystem::temp_directory_path() /
               ("dbc-test-" + std::to_string(::getpid()) + "-" + Uuid::new_v4().to_string())) {
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace db_client
