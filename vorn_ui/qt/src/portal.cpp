// Save requests: the builder, the answer channel and the thread that carries each request.
#include <pthread.h>

#include <QCoreApplication>
#include <thread>

#include "portal_channel.h"

namespace vorn_ui {

FileFilter FileFilter::named(std::string name) { return FileFilter{std::move(name), {}}; }

FileFilter& FileFilter::glob(std::string pattern) & {
  globs.push_back(std::move(pattern));
  return *this;
}

// The & and && overloads let a filter be built on a named variable or chained on a temporary; this
// one moves the result out.
FileFilter&& FileFilter::glob(std::string pattern) && {
  return std::move(glob(std::move(pattern)));
}

// The first answer wins: once an answer is stored or the channel is closed, later puts are
// dropped. Waiters and the notify callback are woken outside the lock.
void PickChannel::put(PickAnswer answer) {
  {
    std::lock_guard lock(m_mutex);
    if (m_answer || m_closed) return;
    m_answer = std::move(answer);
  }
  m_cv.notify_all();
  if (m_notify) m_notify();
}

void PickChannel::close() {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_answer) return;  // an answer already woke the receiver
    m_closed = true;
  }
  m_cv.notify_all();
  if (m_notify) m_notify();
}

// Without wait this only polls. An answer is handed over once, after which every take reads
// Closed; before anything arrives it returns a default-constructed PickAnswer.
PickAnswer PickChannel::take(std::optional<std::chrono::milliseconds> wait) {
  std::unique_lock lock(m_mutex);
  if (wait) m_cv.wait_for(lock, *wait, [&] { return m_answer || m_closed; });
  if (m_answer) {
    PickAnswer answer = std::move(*m_answer);
    m_answer.reset();
    m_closed = true;  // one answer per request
    return answer;
  }
  if (m_closed) return PickAnswer{PickAnswer::Kind::Closed, {}};
  return PickAnswer{};
}

// A sender dropped without sending closes the channel, so the receiver reads Closed.
PickSender::~PickSender() {
  if (m_channel) m_channel->close();
}

// Releasing the channel after sending makes the destructor's close a no-op and ignores any second
// send.
void PickSender::send(PickAnswer answer) {
  if (!m_channel) return;
  m_channel->put(std::move(answer));
  m_channel.reset();
}

PickReceiver::PickReceiver(std::shared_ptr<PickChannel> channel) : m_channel(std::move(channel)) {}
PickReceiver::~PickReceiver() = default;
PickReceiver::PickReceiver(PickReceiver&&) noexcept = default;
PickReceiver& PickReceiver::operator=(PickReceiver&&) noexcept = default;

// A moved-from receiver has no channel and reads Closed.
PickAnswer PickReceiver::try_receive() {
  if (!m_channel) return PickAnswer{PickAnswer::Kind::Closed, {}};
  return m_channel->take(std::nullopt);
}

PickAnswer PickReceiver::receive_for(std::chrono::milliseconds timeout) {
  if (!m_channel) return PickAnswer{PickAnswer::Kind::Closed, {}};
  return m_channel->take(timeout);
}

PickRequest PickRequest::save(std::string title, std::string accept_label, std::string file_name) {
  PickRequest r;
  r.m_title = std::move(title);
  r.m_accept_label = std::move(accept_label);
  r.m_file_name = std::move(file_name);
  return r;
}

PickRequest& PickRequest::filter(FileFilter filter) & {
  m_filters.push_back(std::move(filter));
  return *this;
}

PickRequest&& PickRequest::filter(FileFilter filter) && {
  return std::move(this->filter(std::move(filter)));
}

PickRequest& PickRequest::thread_name(std::string name) & {
  m_thread_name = std::move(name);
  return *this;
}

PickRequest&& PickRequest::thread_name(std::string name) && {
  return std::move(thread_name(std::move(name)));
}

PickRequest& PickRequest::notify(std::function<void()> f) & {
  m_notify = std::move(f);
  return *this;
}

PickRequest&& PickRequest::notify(std::function<void()> f) && {
  return std::move(notify(std::move(f)));
}

namespace {

// Linux thread names hold 15 bytes; cut at a character boundary.
std::string kernel_thread_name(const std::string& name) {
  // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx): if a two-byte
  // character starts at byte 14, the cut moves from 15 to 14.
  size_t n = std::min<size_t>(name.size(), 15);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// Only the exact value "0" disables the portal; unset or any other value keeps it.
bool portal_disabled() { return qEnvironmentVariable("VORN_UI_PORTAL") == QLatin1String("0"); }

}  // namespace

// With no QApplication the receiver gets Failed at once; with the portal disabled the fallback
// dialog is scheduled directly. Otherwise a detached thread, named after the request, runs the
// portal exchange with its own copy of the request and the sender.
PickReceiver PickRequest::send() const {
  auto channel = std::make_shared<PickChannel>(m_notify);
  auto sender = std::make_shared<PickSender>(channel);
  if (!QCoreApplication::instance()) {
    sender->failed("no running application to ask for a file");
    return PickReceiver(channel);
  }
  if (portal_disabled()) {
    show_fallback_dialog(*this, std::move(sender));
    return PickReceiver(channel);
  }
  // If std::thread throws, the lambda holding the moved sender is destroyed; keep still holds the
  // sender, so Failed can be sent instead of a bare close.
  auto keep = sender;  // to report a thread that could not start
  try {
    std::thread([request = *this, sender = std::move(sender)]() mutable {
      pthread_setname_np(pthread_self(),
                         kernel_thread_name(request.requested_thread_name()).c_str());
      run_portal_request(std::move(request), std::move(sender));
    }).detach();
  } catch (const std::system_error& e) {
    keep->failed(std::string("cannot start the file chooser thread: ") + e.what());
  }
  return PickReceiver(channel);
}

}  // namespace vorn_ui
