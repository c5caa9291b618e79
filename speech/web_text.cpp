#include "speech/web_text.h"

#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

#include "foundation/mail_text.h"

namespace talvex {

bool IsWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

namespace {

QString DecodeEntity(const QString& name) {
  static const std::pair<const char*, char16_t> named[] = {
      {"amp", u'&'},    {"lt", u'<'},      {"gt", u'>'},     {"quot", u'"'},   {"apos", u'\''},
      {"nbsp", 0xA0},   {"copy", 0xA9},    {"reg", 0xAE},    {"hellip", 0x2026}, {"mdash", 0x2014},
      {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}};
  if (name.startsWith('#')) {
    bool ok = false;
    const uint v = name.startsWith("#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
    if (!ok || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return QString(QChar(0xFFFD));
    const char32_t c = v;
    return QString::fromUcs4(&c, 1);
  }
  for (const auto& [n, c] : named)
    if (name == n) return QString(QChar(c));
  return "&" + name + ";";
}

}  // namespace

QString HtmlToText(const QByteArray& html, const QString& charset) {
  QString cs = charset;
  if (cs.isEmpty()) {
    static const QRegularExpression meta("<meta[^>]+charset=[\"']?([A-Za-z0-9_\\-]+)",
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = meta.match(QString::fromLatin1(html.left(4096)));
    if (m.hasMatch()) cs = m.captured(1);
  }
  QString s = QString::fromStdString(DecodeCharset(html.toStdString(), cs.toStdString()));
  static const QRegularExpression dropped("<!--.*?-->|<(script|style|noscript|head)\\b.*?</\\1\\s*>",
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
  s.remove(dropped);
  static const QRegularExpression blocks(
      "<\\s*(br|/p|p|/div|div|/h[1-6]|/li|li|/tr|/table|/title|hr|/blockquote|/pre)\\b[^>]*>",
      QRegularExpression::CaseInsensitiveOption);
  s.replace(blocks, "\n");
  static const QRegularExpression tags("<[^>]*>");
  s.remove(tags);
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      const qsizetype semi = s.indexOf(';', i);
      if (semi > i && semi - i <= 10) {
        out += DecodeEntity(s.mid(i + 1, semi - i - 1));
        i = semi;
        continue;
      }
    }
    out += s[i];
  }
  // Blanks folded, at most one empty line in a row.
  QStringList lines;
  for (QString line : out.split('\n')) {
    line.replace(QChar(0xA0), ' ');
    line = line.simplified();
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
};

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

WebText FetchWebText(const QString& address, int timeoutMs, size_t maxBytes) {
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
  Sink sink{{}, maxBytes};
  const QByteArray url = QUrl(address.trimmed()).toEncoded();
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(timeoutMs, 10000)));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvatell");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  const QString contentType = type ? QString::fromLatin1(type) : QString();
  curl_easy_cleanup(curl);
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
  static const QRegularExpression charsetOf("charset=\"?([A-Za-z0-9_\\-]+)", QRegularExpression::CaseInsensitiveOption);
  const auto m = charsetOf.match(contentType);
  const QString charset = m.hasMatch() ? m.captured(1) : QString();
  if (contentType.startsWith("text/plain", Qt::CaseInsensitive))
    result.text = QString::fromStdString(DecodeCharset(sink.data.toStdString(), charset.toStdString()));
  else
    result.text = HtmlToText(sink.data, charset);
  result.ok = true;
  return result;
}

}  // namespace talvex
