// vorn-ui-ctl: sends automation requests to a running window and prints the replies.
//   vorn-ui-ctl SOCKET '{"op":"wait"}' '{"op":"screenshot","path":"shot.png"}'
//   vorn-ui-ctl SOCKET < requests.jsonl
// Waits up to 10 s for the socket to appear (a window still starting). Exits 1 when a reply reports
// an error or the window goes away, 2 on bad usage.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

// Rejects a path that cannot fit in sun_path with its terminating zero. It then tries 200 times,
// 50 ms apart, for the ten-second wait. Each attempt uses a new socket and closes the failed one,
// and the function returns -1 if every attempt fails.
int connect_socket(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  for (int attempt = 0; attempt < 200; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Loops because send may accept only part of the buffer. MSG_NOSIGNAL makes a closed peer report
// an error instead of raising SIGPIPE, and an error or zero-byte send returns false.
bool send_all(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Bytes past the first line feed stay in `buffer` for the next call, so replies that arrive in one
// read are not lost. The line is returned without its "\n". End of stream or a read error returns
// false, and any unfinished line is left in `buffer`.
bool read_line(int fd, std::string& buffer, std::string& line) {
  for (;;) {
    size_t nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    char chunk[65536];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vorn-ui-ctl SOCKET [REQUEST-JSON...]\n");
    return 2;
  }
  int fd = connect_socket(argv[1]);
  if (fd < 0) {
    std::fprintf(stderr, "cannot connect to %s\n", argv[1]);
    return 1;
  }
  // Requests come from the arguments. Only when there are none are lines read from standard input,
  // with blank lines skipped.
  std::vector<std::string> requests(argv + 2, argv + argc);
  if (requests.empty())
    for (std::string line; std::getline(std::cin, line);)
      if (!line.empty()) requests.push_back(line);
  std::string buffer, reply;
  int status = 0;
  for (const auto& r : requests) {
    // Strict request/reply order: each request waits for its one reply line before the next is
    // sent.
    if (!send_all(fd, r + "\n") || !read_line(fd, buffer, reply)) {
      std::fprintf(stderr, "the window closed the connection\n");
      return 1;
    }
    std::printf("%s\n", reply.c_str());
    auto j = nlohmann::json::parse(reply, nullptr, false);
    // A reply that is not a JSON object with "ok" true sets exit status 1, yet the remaining
    // requests are still sent.
    if (j.is_discarded() || !j.is_object() || j.value("ok", false) != true) status = 1;
  }
  ::close(fd);
  return status;
}
