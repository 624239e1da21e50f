#pragma once
// An unbounded first-in-first-out channel between threads. Sending never waits.
// The channel closes when every sender is gone (a receive on an empty closed
// channel ends) or when the receiver is gone (a send then reports failure).
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace db_client {

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 1;
  bool closed = false;

  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    ready.notify_all();
  }
};

}  // namespace channel_detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : m_state(std::move(state)) {}
  Sender(const Sender& other) : m_state(other.m_state) {
    if (m_state) {
      std::lock_guard lock(m_state->mutex);
      ++m_state->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
  }
  ~Sender() { release(); }

  // False when the receiver is gone; the value is then dropped.
  bool send(T value) const {
    if (!m_state) return false;
    {
      std::lock_guard lock(m_state->mutex);
      if (m_state->closed) return false;
      m_state->queue.push_back(std::move(value));
    }
    m_state->ready.notify_one();
    return true;
  }

 private:
  void release() {
    if (!m_state) return;
    bool last;
    {
      std::lock_guard lock(m_state->mutex);
      last = --m_state->senders == 0;
    }
    if (last) m_state->close();
    m_state.reset();
  }

  std::shared_ptr<channel_detail::State<T>> m_state;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : m_state(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
  }
  ~Receiver() {
    if (m_state) m_state->close();
  }

  // Blocks until a value arrives; nothing once the channel is closed and drained.
  std::optional<T> receive() const {
    if (!m_state) return std::nullopt;
    std::unique_lock lock(m_state->mutex);
    m_state->ready.wait(lock, [&] { return !m_state->queue.empty() || m_state->closed; });
    return pop_locked();
  }

  // Never blocks; nothing when the channel is empty or closed and drained.
  std::optional<T> try_receive() const {
    if (!m_state) return std::nullopt;
    std::lock_guard lock(m_state->mutex);
    return pop_locked();
  }

 private:
  std::optional<T> pop_locked() const {
    if (m_state->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(m_state->queue.front()));
    m_state->queue.pop_front();
    return value;
  }

  std::shared_ptr<channel_detail::State<T>> m_state;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace db_client
