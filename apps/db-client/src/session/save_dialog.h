#pragma once
// Where an export asks for its destination. The window answers with the desktop's save dialog;
// tests answer with a scripted one. The answer is polled, never waited for; on_answer says when
// to look.
#include <functional>
#include <memory>
#include <string>

namespace db_client {

struct SaveRequest {
  std::string title;
  std::string accept_label;
  std::string file_name;
  std::string filter_name;
  std::string filter_glob;
  std::string thread_name;
  // Called from any thread once the answer can be taken, so the window wakes to take it.
  std::function<void()> on_answer = {};
};

struct SaveAnswer {
  enum class Kind : uint8_t {
    Pending,    // nothing yet
    Chosen,     // `text` is the path
    Cancelled,  // closed without a path
    Failed,     // `text` is the dialog's error
    Closed,     // the answering side went away
  };
  Kind kind = Kind::Pending;
  std::string text;
};

class SaveReceiver {
 public:
  virtual ~SaveReceiver() = default;
  virtual SaveAnswer try_receive() = 0;
};

using SaveDialog = std::function<std::unique_ptr<SaveReceiver>(const SaveRequest&)>;

}  // namespace db_client
