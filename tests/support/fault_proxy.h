#pragma once
// A loopback TCP proxy for fault tests: it forwards a client to a server and
// can, at any moment and for connections already open, stop forwarding (the
// kernel keeps acknowledging, so the client sees a silent peer), reset every
// connection, or delay every chunk of data.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace vorn_test {

enum class FaultMode {
  Forward,    // pass data both ways
  BlackHole,  // accept connections, move no data in either direction
  Reset,      // reset every open connection and each new one at once
  Slow,       // pass data, each chunk held back by the slow delay
};

struct FaultProxyOptions {
  std::string target_host = "127.0.0.1";
  uint16_t target_port = 0;
  std::string listen_host = "127.0.0.1";
  // Non-empty: the listening socket is made inside this named network
  // namespace (/var/run/netns/NAME), so clients reach it across a veth link.
  std::string listen_netns;
  std::chrono::milliseconds slow_delay{20};
};

class FaultProxy {
 public:
  // Listens on an ephemeral port; throws std::runtime_error when it cannot.
  explicit FaultProxy(FaultProxyOptions options);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  const std::string& host() const { return m_options.listen_host; }
  uint16_t port() const { return m_port; }

  void set_mode(FaultMode mode);
  FaultMode mode() const { return m_mode.load(); }
  void set_slow_delay(std::chrono::milliseconds delay) { m_slow_delay_ms = delay.count(); }
  // Switches to `mode` by itself as soon as the server has sent the client
  // `bytes` more than now, so a fault can land in the middle of a reply.
  void arm(FaultMode mode, uint64_t bytes);

  uint64_t bytes_to_client() const { return m_to_client.load(); }
  uint64_t connections_accepted() const { return m_accepted.load(); }

 private:
  struct Loop;
  void wake();

  FaultProxyOptions m_options;
  uint16_t m_port = 0;
  int m_listener = -1;
  int m_wake = -1;  // eventfd
  std::atomic<FaultMode> m_mode{FaultMode::Forward};
  std::atomic<int64_t> m_slow_delay_ms;
  std::atomic<FaultMode> m_armed_mode{FaultMode::Forward};
  std::atomic<uint64_t> m_armed_at{0};  // 0: nothing armed
  std::atomic<uint64_t> m_to_client{0};
  std::atomic<uint64_t> m_accepted{0};
  std::atomic<bool> m_stop{false};
  std::unique_ptr<Loop> m_loop;
  std::thread m_thread;
};

}  // namespace vorn_test
