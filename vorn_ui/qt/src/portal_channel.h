#pragma once
// The one-answer channel between a save request's answering side and its receiver, and the two
// ways a request is answered (the portal thread, the framework's dialog on the UI thread).
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "vorn_ui/portal.h"

namespace vorn_ui {

class PickChannel {
 public:
  explicit PickChannel(std::function<void()> notify = {}) : m_notify(std::move(notify)) {}
  void put(PickAnswer answer);
  void close();  // the answering side is gone
  PickAnswer take(std::optional<std::chrono::milliseconds> wait);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::optional<PickAnswer> m_answer;
  bool m_closed = false;
  std::function<void()> m_notify;  // after an answer or the close, outside the lock
};

// The answering end: answers once; dropped without answering, it closes the channel.
class PickSender {
 public:
  explicit PickSender(std::shared_ptr<PickChannel> channel) : m_channel(std::move(channel)) {}
  ~PickSender();
  PickSender(const PickSender&) = delete;
  PickSender& operator=(const PickSender&) = delete;

  void send(PickAnswer answer);
  void chosen(std::string path) { send({PickAnswer::Kind::Chosen, std::move(path)}); }
  void cancelled() { send({PickAnswer::Kind::Cancelled, {}}); }
  void failed(std::string message) { send({PickAnswer::Kind::Failed, std::move(message)}); }

 private:
  std::shared_ptr<PickChannel> m_channel;
};

// Runs on the request's own thread: asks the portal and answers, or hands the request to the
// framework's dialog when no portal answers.
void run_portal_request(PickRequest request, std::shared_ptr<PickSender> sender);
// Schedules the framework's own save dialog on the UI thread.
void show_fallback_dialog(PickRequest request, std::shared_ptr<PickSender> sender);

}  // namespace vorn_ui
