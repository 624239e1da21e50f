#pragma once
// The automation socket (protocol in vorn_ui/automation.h): a Unix stream socket, owner-only,
// serving line-delimited JSON requests on the UI thread through socket notifiers.
#include <QSocketNotifier>
#include <map>
#include <memory>
#include <string>

#include "vorn_ui/automation_request.h"
#include "vorn_ui/result.h"

namespace vorn_ui {

class Window;

class AutomationServer {
 public:
  explicit AutomationServer(Window& window);
  ~AutomationServer();
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // Why the socket could not be created, when it could not.
  Result<void> listen(const std::string& path);
  // Handles one request line; `reply` is called once (at once, or later for "wait").
  void handle_line(const std::string& line, std::function<void(std::string)> reply);

 private:
  struct Client {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
    automation::LineSplitter lines;
    std::string out;
  };
  void accept_clients();
  void read_client(uint64_t id);
  void flush_client(uint64_t id);
  void send(uint64_t id, std::string line);
  void drop(uint64_t id);

  Window& m_window;
  std::string m_path;
  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_accept;
  std::map<uint64_t, Client> m_clients;
  uint64_t m_next_id = 1;
};

}  // namespace vorn_ui
