/*
 * Downloads a page with libcurl and turns the answer into plain text, all in memory. FetchWebText
 * drives the path: address check, transfer, checks of the outcome, conversion. During the transfer
 * two callbacks share one Sink, which gathers the bytes and carries the size limit and the cancel
 * flag. HtmlToText then walks the decoded page with an index that jumps over what is dropped, and
 * folds blanks line by line afterwards.
 */
#include "speech/web_text.h"

#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

#include <atomic>
#include <iterator>
#include <vector>

#include "foundation/mail_text.h"

namespace talvex {

bool IsWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

namespace {

// Takes the text between '&' and ';'. Names match case-sensitively. A number is decimal or, after
// "#x", hexadecimal: "#x41" and "#65" both give "A".
QString DecodeEntity(const QString& name) {
  static const std::pair<const char*, char16_t> named[] = {
      {"amp", u'&'},    {"lt", u'<'},      {"gt", u'>'},     {"quot", u'"'},   {"apos", u'\''},
      {"nbsp", 0xA0},   {"copy", 0xA9},    {"reg", 0xAE},    {"hellip", 0x2026}, {"mdash", 0x2014},
      {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}};
  if (name.startsWith('#')) {
    bool ok = false;
    const uint v = name.startsWith("#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
    // Zero, surrogate halves, values past the last code point and unreadable digits become the
    // replacement character, so fromUcs4 is given only valid code points.
    if (!ok || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return QString(QChar(0xFFFD));
    const char32_t c = v;
    return QString::fromUcs4(&c, 1);
  }
  for (const auto& [n, c] : named)
    if (name == n) return QString(QChar(c));
  // An unknown name goes back exactly as it was written.
  return "&" + name + ";";
}

}  // namespace

namespace {

// The next place of a text at or after a position, found case-insensitively.
// Positions asked for only grow in one scan, so each search starts past the
// last answer (or is answered from it): the whole scan stays linear.
class NextOf {
 public:
  NextOf(const QString& text, QString needle) : text_(text), needle_(std::move(needle)) {}
  qsizetype From(qsizetype from) {
    if (known_ == -1) return -1;  // none after an earlier place: none after a later one
    if (known_ >= from) return known_;
    known_ = text_.indexOf(needle_, from, Qt::CaseInsensitive);
    return known_;
  }

 private:
  // Held by reference: the text must outlive the searcher and stay unchanged during the scan.
  const QString& text_;
  QString needle_;
  // -2 means not searched yet; it is below every position asked for, so the first call does
  // search. -1 means no further match.
  qsizetype known_ = -2;
};

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

// The elements dropped with their content, and the tags that end a line.
constexpr const char* kDropped[] = {"script", "style", "noscript", "head"};
// "p", "div" and "li" end a line on both sides, so "a</p><p>b" yields two line ends and thus one
// empty line between the paragraphs.
bool EndsLine(const QString& name, bool closing) {
  static const char* const opening[] = {"br", "p", "div", "li", "hr"};
  static const char* const closed[] = {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li",
                                       "tr", "table", "title", "blockquote", "pre"};
  auto any = [&](const auto& names) {
    for (const char* n : names)
      if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  return closing ? any(closed) : any(opening);
}

}  // namespace

QString HtmlToText(const QByteArray& html, const QString& charset, const std::atomic<bool>* cancel) {
  QString cs = charset;
  if (cs.isEmpty()) {
    static const QRegularExpression meta("<meta[^>]+charset=[\"']?([A-Za-z0-9_\\-]+)",
                                         QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched. Latin-1 maps each byte to one character, so the
    // ASCII pattern can be matched before the real charset is known.
    const auto m = meta.match(QString::fromLatin1(html.left(4096)));
    if (m.hasMatch()) cs = m.captured(1);
  }
  const QString s = QString::fromStdString(DecodeCharset(html.toStdString(), cs.toStdString()));
  const qsizetype n = s.size();
  // One pass: comments and dropped elements go whole, tags that end a line
  // become line ends, other tags go, entities are decoded. A tag or comment
  // that is never closed stays as text, as does an element never closed.
  NextOf tagEnd(s, ">"), commentEnd(s, "-->");
  // Same order as kDropped: the index d below picks both the name and its searcher.
  std::vector<NextOf> closers;
  for (const char* name : kDropped) closers.emplace_back(s, QString("</") + name);
  QString out;
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    if ((i & 0xFFFF) == 0 && cancel && cancel->load()) return {};
    const QChar c = s[i];
    if (c == '&') {
      // An entity: at most 9 characters up to its ';'.
      qsizetype semi = -1;
      for (qsizetype k = i + 1; k < n && k - i <= 10; ++k)
        if (s[k] == ';') {
          semi = k;
          break;
        }
      if (semi > i) {
        out += DecodeEntity(s.mid(i + 1, semi - i - 1));
        // The loop's ++i then steps past the ';'. The other jumps below likewise leave i on the
        // last character consumed.
        i = semi;
        continue;
      }
      out += c;
      continue;
    }
    if (c != '<') {
      out += c;
      continue;
    }
    if (s.mid(i, 4) == QLatin1String("<!--")) {
      const qsizetype end = commentEnd.From(i + 4);
      if (end >= 0) {
        // For "<!--x-->" at 0, end is 5 and i becomes 7, the closing '>'.
        i = end + 2;
        continue;
      }
    }
    // The tag's name: "<name", "</name" or "< name" (blanks only before a line-ending tag).
    qsizetype k = i + 1;
    const bool bare = k < n && IsWordChar(s[k]);
    while (k < n && s[k].isSpace()) ++k;
    const bool closing = k < n && s[k] == '/';
    if (closing) ++k;
    const qsizetype nameStart = k;
    while (k < n && IsWordChar(s[k])) ++k;
    const QString name = s.mid(nameStart, k - nameStart);
    if (bare && !closing) {
      bool dropped = false;
      for (size_t d = 0; d < std::size(kDropped) && !dropped; ++d) {
        if (name.compare(QLatin1String(kDropped[d]), Qt::CaseInsensitive) != 0) continue;
        // Its end: "</name" then blanks then ">".
        for (qsizetype from = k;;) {
          const qsizetype at = closers[d].From(from);
          if (at < 0) break;
          // Skips "</" and the name. In "</scripts>" this lands on the second "s", not on '>', so
          // the search goes on behind that place.
          qsizetype e = at + 2 + name.size();
          while (e < n && s[e].isSpace()) ++e;
          if (e < n && s[e] == '>') {
            i = e;
            dropped = true;
            break;
          }
          from = at + 1;
        }
      }
      // Without a closing tag the element falls through: its opening tag is removed like others
      // and its content is kept as text.
      if (dropped) continue;
    }
    const qsizetype end = tagEnd.From(i + 1);
    if (end < 0) {
      out += c;  // never closed: text
      continue;
    }
    // The name is empty for things like "<!DOCTYPE html>", which vanish without a line end.
    if (!name.isEmpty() && EndsLine(name, closing)) out += '\n';
    i = end;
  }
  // Blanks folded, at most one empty line in a row.
  QStringList lines;
  for (QString line : out.split('\n')) {
    line.replace(QChar(0xA0), ' ');
    line = line.simplified();
    // Skips empty lines at the start and after another empty line: "a", "", "", "b" becomes "a",
    // "", "b".
    if (line.isEmpty() && (lines.isEmpty() || lines.back().isEmpty())) continue;
    lines << line;
  }
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines.join('\n');
}

namespace {

struct Sink {
  QByteArray data;
  size_t limit;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
};

// A nonzero result makes libcurl abort the transfer, so curl_easy_perform returns with an error
// code.
int OnTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* sink = static_cast<Sink*>(user);
  return sink->cancel && sink->cancel->load() ? 1 : 0;
}

// Returning fewer bytes than were offered makes libcurl stop with a write error; tooLarge records
// the real reason. A page of exactly the limit still passes.
size_t Write(char* ptr, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * n;
  if (sink->data.size() + bytes > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  sink->data.append(ptr, static_cast<qsizetype>(bytes));
  return bytes;
}

}  // namespace

WebText FetchWebText(const QString& address, int timeoutMs, size_t maxBytes, const std::atomic<bool>* cancel) {
  WebText result;
  if (!IsWebAddress(address)) {
    result.error = "Only http and https addresses can be fetched.";
    return result;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "The web page could not be fetched.";
    return result;
  }
  Sink sink{{}, maxBytes, false, cancel};
  const QByteArray url = QUrl(address.trimmed()).toEncoded();
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
  // IsWebAddress saw only the first address; the redirect targets are held to http and https here.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(timeoutMs, 10000)));
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable on a worker
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvatell");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // libcurl calls the progress callback only when progress is switched on; without this line
  // OnTransfer would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTransfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  // The type string belongs to the curl handle, so it is copied before the cleanup frees it.
  const QString contentType = type ? QString::fromLatin1(type) : QString();
  curl_easy_cleanup(curl);
  // Cancelling and an oversized page both also show up as a curl error, so these two are tested
  // before the code.
  if (cancel && cancel->load()) {
    result.cancelled = true;
    return result;
  }
  if (sink.tooLarge) {
    result.error = "The web page is too large.";
    return result;
  }
  if (code != CURLE_OK) {
    result.error = QString("The web page could not be fetched: %1").arg(curl_easy_strerror(code));
    return result;
  }
  if (status < 200 || status > 299) {
    result.error = QString("The web server answered %1.").arg(status);
    return result;
  }
  // A charset from the HTTP header wins: HtmlToText looks for a meta tag only when it is given
  // none.
  static const QRegularExpression charsetOf("charset=\"?([A-Za-z0-9_\\-]+)", QRegularExpression::CaseInsensitiveOption);
  const auto m = charsetOf.match(contentType);
  const QString charset = m.hasMatch() ? m.captured(1) : QString();
  // Only text/plain skips the tag removal; any other type, or none, is treated as HTML.
  if (contentType.startsWith("text/plain", Qt::CaseInsensitive))
    result.text = QString::fromStdString(DecodeCharset(sink.data.toStdString(), charset.toStdString()));
  else
    result.text = HtmlToText(sink.data, charset, cancel);
  // An empty text can also come from an empty page, so the flag decides, not the text.
  if (cancel && cancel->load()) {
    result.cancelled = true;
    result.text.clear();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace talvex
