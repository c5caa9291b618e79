// The text of a web page: fetched over HTTP or HTTPS with libcurl (bounded
// in time and size, redirects only to http and https) and reduced from
// HTML to plain text.
#pragma once
#include <QString>

namespace talvex {

// Whether an address may be opened and fetched: http:// or https:// (any
// case) with a host. file:, javascript: and the rest are refused.
bool IsWebAddress(const QString& address);
// HTML to text: scripts, styles and comments dropped, block elements end
// lines, entities decoded, runs of blanks folded.
QString HtmlToText(const QByteArray& html, const QString& charset);

struct WebText {
  bool ok = false;
  QString text;
  QString error;
};
WebText FetchWebText(const QString& address, int timeoutMs = 20000, size_t maxBytes = 8u << 20);

}  // namespace talvex
