// The text of a web page: fetched over HTTP or HTTPS with libcurl (bounded
// in time and size, redirects only to http and https) and reduced from
// HTML to plain text.
#pragma once
#include <QString>

#include <atomic>

namespace talvex {

// Whether an address may be opened and fetched: http:// or https:// (any
// case) with a host. file:, javascript: and the rest are refused.
bool IsWebAddress(const QString& address);
// HTML to text: scripts, styles and comments dropped, block elements end
// lines, entities decoded, runs of blanks folded. One pass, linear in the
// page's size whatever it holds (unclosed elements, comments, tags and
// entities stay text). Empty when `cancel` was set while it ran.
QString HtmlToText(const QByteArray& html, const QString& charset, const std::atomic<bool>* cancel = nullptr);

struct WebText {
  bool ok = false;
  QString text;
  QString error;
  bool cancelled = false;
};
// Fetches a page and converts it. Safe to run on a worker thread: `cancel`
// (when given) is watched during the transfer, at least once a second also
// while nothing arrives, and during the conversion; a cancelled fetch
// returns cancelled true and no text.
WebText FetchWebText(const QString& address, int timeoutMs = 20000, size_t maxBytes = 8u << 20,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace talvex
