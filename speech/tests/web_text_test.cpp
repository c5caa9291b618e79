#include "speech/web_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace talvex;

namespace {

// Serves canned answers on 127.0.0.1, one per connection, then ends.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        size_t sent = 0;
        while (sent < answer.size()) {
          const ssize_t n = write(c, answer.data() + sent, answer.size() - sent);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        close(c);
      }
    });
  }
  ~LoopbackServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  QString Url(const char* path) const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
  std::vector<std::string> requests;

 private:
  std::vector<std::string> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

std::string Answer(const std::string& status, const std::string& type, const std::string& body,
                   const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

TEST(WebText, AddressesAndHtml) {
  for (const char* ok : {"http://example.com/", "HTTPS://Example.com/a?b=c"})
    EXPECT_TRUE(IsWebAddress(ok)) << ok;
  for (const char* bad : {"example.com", "file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "http://", ""})
    EXPECT_FALSE(IsWebAddress(bad)) << bad;
  EXPECT_EQ(HtmlToText("<html><head><title>T</title><style>p{}</style></head><body><script>x()</script>"
                       "<h1>Head</h1><p>One&nbsp;&amp;  two<br>three &#x65E5; &#26412;</p><!-- c --><p>&bogus; end",
                       ""),
            QString::fromUtf8("Head\n\nOne & two\nthree \xE6\x97\xA5 \xE6\x9C\xAC\n\n&bogus; end"));
  EXPECT_EQ(HtmlToText("<meta charset=\"shift_jis\"><p>\x82\xA0</p>", ""), QString::fromUtf8("\xE3\x81\x82"));
}

TEST(WebText, FetchesFromALoopbackServer) {
  LoopbackServer server({Answer("302 Found", "text/html", "", "Location: /page\r\n"),
                         Answer("200 OK", "text/html; charset=utf-8", "<p>Hello</p><p>caf\xC3\xA9</p>"),
                         Answer("404 Not Found", "text/html", "<p>missing</p>"),
                         Answer("302 Found", "text/html", "", "Location: file:///etc/passwd\r\n"),
                         Answer("200 OK", "text/plain", std::string(2000, 'x'))});
  WebText t = FetchWebText(server.Url("/start"));
  ASSERT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_EQ(t.text, QString::fromUtf8("Hello\n\ncaf\xC3\xA9"));
  t = FetchWebText(server.Url("/gone"));
  EXPECT_FALSE(t.ok);
  EXPECT_TRUE(t.error.contains("404"));
  t = FetchWebText(server.Url("/redirect"));
  EXPECT_FALSE(t.ok);  // a redirect to a file address is not followed
  t = FetchWebText(server.Url("/big"), 20000, 1000);
  EXPECT_FALSE(t.ok);
  EXPECT_TRUE(t.error.contains("too large"));
  EXPECT_FALSE(FetchWebText("file:///etc/passwd").ok);
}

}  // namespace
