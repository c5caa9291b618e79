/*
 * Checks the address filter, the conversion of HTML to plain text and the page fetch. The first
 * two tests work on literal strings and need no network. The fetch test talks to a loopback server
 * that gets its answers up front, so its calls must keep the order of that list.
 */
#include "speech/web_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "speech/tests/loopback_server.h"

using namespace talvex;
using talvex::test::Answer;
using talvex::test::LoopbackServer;

namespace {

TEST(WebText, AddressesAndHtml) {
  for (const char* ok : {"http://example.com/", "HTTPS://Example.com/a?b=c"})
    EXPECT_TRUE(IsWebAddress(ok)) << ok;
  for (const char* bad : {"example.com", "file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "http://", ""})
    EXPECT_FALSE(IsWebAddress(bad)) << bad;
  EXPECT_EQ(HtmlToText("<html><head><title>T</title><style>p{}</style></head><body><script>x()</script>"
                       "<h1>Head</h1><p>One&nbsp;&amp;  two<br>three &#x65E5; &#26412;</p><!-- c --><p>&bogus; end",
                       ""),
            QString::fromUtf8("Head\n\nOne & two\nthree \xE6\x97\xA5 \xE6\x9C\xAC\n\n&bogus; end"));
  // No charset is passed here, so the meta tag decides: the bytes 82 A0 are one character in
  // Shift_JIS, whose UTF-8 form is E3 81 82.
  EXPECT_EQ(HtmlToText("<meta charset=\"shift_jis\"><p>\x82\xA0</p>", ""), QString::fromUtf8("\xE3\x81\x82"));
}

// Pages that once took time growing with the square of their size: what
// is never closed stays text, what is closed goes, at any count.
TEST(WebText, UnclosedMarkupStaysTextAndClosedMarkupGoes) {
  auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // These pairs pin down what counts as markup. A "<" reaches to the next ">", so "a < b and c >
  // d" loses its middle and becomes "a d", while 3000 "<" with no ">" stay as text.
  const struct {
    std::string html;
    std::string text;
  } cases[] = {
      {times("<script>", 5000) + "<p>after", "after"},
      {"<script>x()</script >shown<SCRIPT type=a>y</Script>", "shown"},
      {"<scripts>kept</scripts>", "kept"},
      {"<style>a{}" + times("<style>", 3) + "</style>after", "after"},
      {"<head><title>T</title></head>body", "body"},
      {"<header>kept</header>", "kept"},
      {"a<!-- gone -->b<!---->c", "abc"},
      {"a<!-- never closed <p>b", "ab"},
      {times("&", 5000), times("&", 5000)},
      {"&amp;&lt;&#65;&#x42;&bogus;&toolongentityname;", "&<AB&bogus;&toolongentityname;"},
      {"&am" + times("p", 20) + ";", "&am" + times("p", 20) + ";"},
      {times("<", 3000) + "x", times("<", 3000) + "x"},
      {"a < b and c > d", "a d"},
      {"one<br/>two< br>three</P >four<hr>five", "one\ntwo\nthree\nfour\nfive"},
      {"<p>x</p><p>y</p>", "x\n\ny"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HtmlToText(QByteArray::fromStdString(c.html), "utf-8").toStdString(), c.text) << c.html.substr(0, 60);
  // The flag is set before the call, so the result must be empty rather than a partial text.
  std::atomic<bool> cancel{true};
  EXPECT_TRUE(HtmlToText(QByteArray::fromStdString(times("<p>x", 1000)), "utf-8", &cancel).isEmpty());
}

TEST(WebText, FetchesFromALoopbackServer) {
  LoopbackServer server({Answer("302 Found", "text/html", "", "Location: /page\r\n"),
                         Answer("200 OK", "text/html; charset=utf-8", "<p>Hello</p><p>caf\xC3\xA9</p>"),
                         Answer("404 Not Found", "text/html", "<p>missing</p>"),
                         Answer("302 Found", "text/html", "", "Location: file:///etc/passwd\r\n"),
                         Answer("200 OK", "text/plain", std::string(2000, 'x'))});
  // Takes two answers: the redirect to /page and then the page itself.
  WebText t = FetchWebText(server.Url("/start"));
  ASSERT_TRUE(t.ok) << t.error.toStdString();
  EXPECT_EQ(t.text, QString::fromUtf8("Hello\n\ncaf\xC3\xA9"));
  t = FetchWebText(server.Url("/gone"));
  EXPECT_FALSE(t.ok);
  EXPECT_TRUE(t.error.contains("404"));
  t = FetchWebText(server.Url("/redirect"));
  EXPECT_FALSE(t.ok);  // a redirect to a file address is not followed
  // The body is 2000 bytes against a limit of 1000.
  t = FetchWebText(server.Url("/big"), 20000, 1000);
  EXPECT_FALSE(t.ok);
  EXPECT_TRUE(t.error.contains("too large"));
  EXPECT_FALSE(FetchWebText("file:///etc/passwd").ok);
}

}  // namespace
