#pragma once
// Asking the desktop where to save a file. A request goes to the XDG desktop portal's file chooser
// (org.freedesktop.portal.FileChooser.SaveFile on the session bus) from a thread of its own, which
// waits for the portal's answer; when no portal answers, the framework's own save dialog opens on
// the UI thread instead. Either way the answer arrives through a receiver the caller polls, so the
// UI thread never waits for a person.
//
// Choosing a path never touches the file: whether an existing file may be replaced is the
// caller's decision (the framework's own dialog does not ask about replacing either).
//
//   auto receiver = PickRequest::save("Export query results", "Export CSV", "query-results.csv")
//                       .filter(FileFilter::named("CSV (comma-separated values)").glob("*.csv"))
//                       .thread_name("db-client-export-csv")
//                       .send();
//   ... every frame: auto answer = receiver.try_receive();
//
// A request given notify(f) calls f, from whichever thread answers, once the answer (or Closed) can
// be taken: pass the window's waker and the loop sleeps until then instead of polling.
//
// Environment: VORN_UI_PORTAL=0 skips the portal and always uses the framework's dialog.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn_ui {

struct FileFilter {
  std::string name;
  std::vector<std::string> globs;  // shell patterns such as "*.csv"

  static FileFilter named(std::string name);
  FileFilter& glob(std::string pattern) &;
  FileFilter&& glob(std::string pattern) &&;
};

// What came back for one request.
struct PickAnswer {
  enum class Kind : uint8_t {
    Pending,    // nothing yet
    Chosen,     // `text` is the chosen path
    Cancelled,  // the person closed the dialog without choosing
    Failed,     // `text` is the error the portal or the dialog reported
    Closed,     // the answering side went away without answering
  };
  Kind kind = Kind::Pending;
  std::string text;

  friend bool operator==(const PickAnswer&, const PickAnswer&) = default;
};

class PickChannel;  // shared between the receiver and whoever answers

// The receiving end of one request. It yields one answer (or Closed) and then stays Closed.
class PickReceiver {
 public:
  explicit PickReceiver(std::shared_ptr<PickChannel> channel);
  ~PickReceiver();
  PickReceiver(PickReceiver&&) noexcept;
  PickReceiver& operator=(PickReceiver&&) noexcept;

  // Looks without waiting.
  PickAnswer try_receive();
  // Waits up to `timeout` for the answer; Pending when none came in time.
  PickAnswer receive_for(std::chrono::milliseconds timeout);

 private:
  std::shared_ptr<PickChannel> m_channel;
};

class PickRequest {
 public:
  // A save request: dialog title, the accept button's label and the suggested file name.
  static PickRequest save(std::string title, std::string accept_label, std::string file_name);

  PickRequest& filter(FileFilter filter) &;
  PickRequest&& filter(FileFilter filter) &&;
  // The name of the thread that talks to the portal (Linux keeps the first 15 bytes).
  PickRequest& thread_name(std::string name) &;
  PickRequest&& thread_name(std::string name) &&;
  // Called from any thread once the receiver has something to take.
  PickRequest& notify(std::function<void()> f) &;
  PickRequest&& notify(std::function<void()> f) &&;

  // Starts the request. Needs the running application; without one the receiver answers Failed.
  PickReceiver send() const;

  const std::string& title() const { return m_title; }
  const std::string& accept_label() const { return m_accept_label; }
  const std::string& file_name() const { return m_file_name; }
  const std::vector<FileFilter>& filters() const { return m_filters; }
  const std::string& requested_thread_name() const { return m_thread_name; }
  const std::function<void()>& notifier() const { return m_notify; }

 private:
  std::string m_title;
  std::string m_accept_label;
  std::string m_file_name;
  std::vector<FileFilter> m_filters;
  std::string m_thread_name = "vorn-portal";
  std::function<void()> m_notify;
};

}  // namespace vorn_ui
