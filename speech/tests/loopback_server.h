// A web server for tests on 127.0.0.1: one canned answer per connection,
// sent at once or, past a given number of bytes, one byte every 200 ms
// (a server that drips).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace talvex::test {

// The constructor opens the port and starts one thread that serves the answers in turn; the
// destructor ends it. That thread fills requests without a lock, each entry before its answer is
// sent, so read them when no further request is under way.
class LoopbackServer {
 public:
  // Each answer goes to one connection, in order; bytes of an answer past
  // dripAfter go one at a time.
  explicit LoopbackServer(std::vector<std::string> answers, size_t dripAfter = std::string::npos)
      : answers_(std::move(answers)), dripAfter_(dripAfter) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, which getsockname then reports for
    // Url.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] {
      for (const std::string& answer : answers_) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<size_t>(n));
        }
        requests.push_back(request);
        // With an answer of 100 bytes and dripAfter 60, 60 go at once and 40 drip over about 8
        // seconds; the default npos sends everything at once.
        const size_t atOnce = std::min(answer.size(), dripAfter_);
        size_t sent = 0;
        while (sent < atOnce) {
          const ssize_t n = send(c, answer.data() + sent, atOnce - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        // stop_ is looked at before each byte, so a dripping answer delays the destructor by
        // little more than one pause.
        for (size_t i = atOnce; sent == atOnce && i < answer.size() && !stop_; ++i) {
          if (send(c, answer.data() + i, 1, MSG_NOSIGNAL) <= 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        close(c);
      }
    });
  }
  ~LoopbackServer() {
    stop_ = true;
    // Wakes a thread still waiting in accept, which then returns; without it join could wait
    // forever for a client that never comes.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  QString Url(const char* path) const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
  std::vector<std::string> requests;

 private:
  std::vector<std::string> answers_;
  size_t dripAfter_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline std::string Answer(const std::string& status, const std::string& type, const std::string& body,
                          const std::string& extra = "") {
  // extra must hold whole header lines, each with its own \r\n, because the blank line follows it
  // directly.
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

}  // namespace talvex::test
