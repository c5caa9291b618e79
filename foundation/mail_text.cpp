/*
 * Turns the raw bytes of a mail into plain text with a labelled sender, subject and body.
 * MailToText splits off the headers, then searches the parts depth-first for the first text/plain
 * one; its body has the transfer encoding undone first and the charset second. Header values take
 * their own path through DecodeHeaderValue, which meets the body's path again in DecodeCharset.
 * ISO-2022-JP and EUC-JP are first rewritten as Shift-JIS, so that one code page conversion serves
 * all the Japanese charsets. Nothing is kept between calls.
 */
#include "foundation/mail_text.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <vector>

#include "foundation/codepage.h"

namespace {

constexpr size_t kMaxMail = 32u << 20;
// The mail itself is depth 0, so multiparts are opened at depths 0 to 7; one at depth 8 is passed
// over, which bounds the recursion.
constexpr int kMaxPartDepth = 8;

// Works byte by byte and keeps the length, so positions found in the lowered copy also fit the
// original; Parameter relies on that.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// fromUtf8 puts a replacement character where bytes are malformed, so such text does not come back
// the same from the round trip.
bool ValidUtf8(const std::string& s) {
  return QString::fromUtf8(s).toUtf8() == QByteArray::fromStdString(s);
}

// A JIS X 0208 code (both bytes 0x21..0x7E) as its Shift-JIS pair.
void JisToSjis(unsigned char j1, unsigned char j2, std::string& out) {
  // Two JIS rows share one Shift-JIS lead byte. For 0x24 0x22: (0x25 >> 1) + 0x70 = 0x82, and the
  // even row gives 0x22 + 0x7E = 0xA0. From 0x5F on the larger offset jumps over 0xA0 to 0xDF,
  // where half-width katakana lie.
  const unsigned char s1 = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
  unsigned char s2;
  // The extra one from 0x60 on leaves out 0x7F, which is no trail byte: 0x5F becomes 0x7E and 0x60
  // becomes 0x80.
  if (j1 & 1) s2 = static_cast<unsigned char>(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
  else s2 = static_cast<unsigned char>(j2 + 0x7E);
  out += static_cast<char>(s1);
  out += static_cast<char>(s2);
}

// Whether a text switches between the ISO-2022-JP sets: JIS mails from
// older mailers carry these escape sequences without naming their charset.
bool HoldsJisEscape(const std::string& bytes) {
  for (size_t i = bytes.find('\x1B'); i != std::string::npos && i + 2 < bytes.size(); i = bytes.find('\x1B', i + 1)) {
    const char a = bytes[i + 1], b = bytes[i + 2];
    if ((a == '$' && (b == 'B' || b == '@')) || (a == '(' && (b == 'B' || b == 'J' || b == 'I'))) return true;
  }
  return false;
}

std::string DecodeEucJp(const std::string& bytes) {
  std::string sjis;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x8E && i + 1 < bytes.size()) {  // half-width katakana
      // The byte behind 0x8E has the same value in Shift-JIS and is taken over as it is.
      sjis += bytes[++i];
    } else if (c >= 0xA1 && c <= 0xFE && i + 1 < bytes.size() &&
               static_cast<unsigned char>(bytes[i + 1]) >= 0xA1) {
      // Clearing the high bits gives the JIS code: 0xA4 0xA2 becomes 0x24 0x22 and then 0x82 0xA0.
      JisToSjis(c - 0x80, static_cast<unsigned char>(bytes[i + 1]) - 0x80, sjis);
      ++i;
    } else if (c < 0x80) {
      sjis += static_cast<char>(c);
    } else {
      // A byte that starts no known pair costs one "?", and reading goes on at the next byte.
      sjis += '?';
    }
  }
  return FromLegacy(sjis, LegacyCodePage::Cp932);
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Header {
  std::string name;   // lower case
  std::string value;  // unfolded, raw
};

struct Part {
  std::vector<Header> headers;
  std::string body;
  // name must be in lower case, as SplitPart stores it. The first match wins, and a missing header
  // looks the same as an empty one.
  std::string Get(const std::string& name) const {
    for (const Header& h : headers)
      if (h.name == name) return h.value;
    return {};
  }
};

// Splits a message at its first empty line into unfolded headers and body.
bool SplitPart(const std::string& data, Part& part) {
  // True when at least one header was found. Data that end without an empty line give headers and
  // an empty body.
  size_t pos = 0;
  bool any = false;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) {
      part.body = pos < data.size() ? data.substr(pos) : std::string();
      return any;
    }
    // A folded line keeps its leading white space, which separates the words: "one" followed by "
    // two" becomes "one two".
    if ((line[0] == ' ' || line[0] == '\t') && !part.headers.empty()) {
      part.headers.back().value += line;
      continue;
    }
    const size_t colon = line.find(':');
    // Before the first header such a line means that this is no header block at all; after one it
    // is merely skipped.
    if (colon == std::string::npos || colon == 0) {
      if (!any) return false;
      continue;
    }
    part.headers.push_back({Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1))});
    any = true;
  }
  return any;
}

// The value of a parameter ("charset", "boundary") of a header value.
std::string Parameter(const std::string& value, const std::string& name) {
  // Only the search ignores case. The result is cut from the original value, because a boundary
  // must match the body exactly.
  const std::string lower = Lower(value);
  size_t pos = 0;
  while ((pos = lower.find(name, pos)) != std::string::npos) {
    // Keeps the name from matching the tail of a longer one, such as "charset" in "xcharset=".
    const bool startOk = pos == 0 || lower[pos - 1] == ';' || isspace(static_cast<unsigned char>(lower[pos - 1]));
    size_t p = pos + name.size();
    while (p < value.size() && value[p] == ' ') ++p;
    if (startOk && p < value.size() && value[p] == '=') {
      ++p;
      while (p < value.size() && value[p] == ' ') ++p;
      if (p < value.size() && value[p] == '"') {
        const size_t close = value.find('"', p + 1);
        return value.substr(p + 1, (close == std::string::npos ? value.size() : close) - p - 1);
      }
      size_t e = p;
      while (e < value.size() && value[e] != ';' && !isspace(static_cast<unsigned char>(value[e]))) ++e;
      return value.substr(p, e - p);
    }
    pos += name.size();
  }
  return {};
}

std::string MediaType(const Part& part) {
  std::string type = Lower(Trim(part.Get("content-type")));
  const size_t semi = type.find(';');
  if (semi != std::string::npos) type = Trim(type.substr(0, semi));
  // A part without a content type is plain text by the MIME default, so a simple mail without MIME
  // headers gets through.
  return type.empty() ? "text/plain" : type;
}

std::string DecodeBody(const Part& part) {
  const std::string encoding = Lower(Trim(part.Get("content-transfer-encoding")));
  // Encodings other than the two below leave the bytes as they are; base64 that cannot be decoded
  // gives an empty body.
  std::string bytes = part.body;
  if (encoding == "quoted-printable") {
    bytes = DecodeQuotedPrintable(bytes);
  } else if (encoding == "base64") {
    bytes = DecodeBase64(bytes).value_or(std::string());
  }
  return DecodeCharset(bytes, Parameter(part.Get("content-type"), "charset"));
}

// The first text/plain part, searched depth-first.
std::optional<std::string> FirstTextPart(const Part& part, int depth) {
  const std::string type = MediaType(part);
  if (type == "text/plain") return DecodeBody(part);
  if (type.rfind("multipart/", 0) != 0 || depth >= kMaxPartDepth) return std::nullopt;
  const std::string boundary = Parameter(part.Get("content-type"), "boundary");
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  size_t pos = part.body.find(delimiter);
  while (pos != std::string::npos) {
    size_t start = pos + delimiter.size();
    // The delimiter followed by "--" closes the multipart, and whatever comes after it is ignored.
    if (part.body.compare(start, 2, "--") == 0) break;
    const size_t lineEnd = part.body.find('\n', start);
    if (lineEnd == std::string::npos) break;
    start = lineEnd + 1;
    // The line break before a delimiter belongs to the delimiter, not to the part, so the cut
    // falls in front of it; a "\r" left over is dropped below.
    size_t next = part.body.find("\n" + delimiter, start);
    const size_t end = next == std::string::npos ? part.body.size() : next;
    std::string chunk = part.body.substr(start, end - start);
    if (!chunk.empty() && chunk.back() == '\r') chunk.pop_back();
    Part child;
    // A part may come without headers. What SplitPart may have filled in is thrown away then, and
    // the whole chunk becomes a body of the default type.
    if (!SplitPart(chunk, child)) {
      child = Part{};
      child.body = chunk;
    }
    if (auto text = FirstTextPart(child, depth + 1)) return text;
    // Steps over the line feed, so that pos is at the delimiter itself, as on the first turn.
    pos = next == std::string::npos ? next : next + 1;
  }
  return std::nullopt;
}

// The address between the angle brackets of a sender, or the whole value.
std::string Address(const std::string& from) {
  // Takes the last ">" and the nearest "<" before it: "Name <box>" gives "box". With the brackets
  // missing or empty the value is returned whole.
  const size_t close = from.rfind('>');
  if (close == std::string::npos) return from;
  const size_t open = from.rfind('<', close);
  if (open == std::string::npos || close - open < 2) return from;
  return from.substr(open + 1, close - open - 1);
}

std::string NormaliseLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "\r\n" and a lone "\r" each become one "\n": "a\r\nb\rc" gives "a\nb\nc".
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string DecodeIso2022Jp(const std::string& bytes) {
  // The set the bytes are read in, switched by three-byte escape sequences that are not copied to
  // the result. An unknown escape switches nothing and passes through as ordinary bytes.
  enum { Ascii, Kanji, Kana } mode = Ascii;
  std::string sjis;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B && i + 2 < n) {
      const char a = bytes[i + 1], b = bytes[i + 2];
      if (a == '$' && (b == 'B' || b == '@')) {
        mode = Kanji;
        i += 2;
        continue;
      }
      if (a == '(' && (b == 'B' || b == 'J')) {
        mode = Ascii;
        i += 2;
        continue;
      }
      if (a == '(' && b == 'I') {
        mode = Kana;
        i += 2;
        continue;
      }
    }
    if (c == '\r' || c == '\n') {
      mode = Ascii;  // a line never carries its shift state over
      sjis += static_cast<char>(c);
      continue;
    }
    if (mode == Kanji && c >= 0x21 && c <= 0x7E) {
      // Without a valid second byte only the first becomes "?"; the other is read anew, so a line
      // end or an escape there still has its effect.
      if (i + 1 < n && static_cast<unsigned char>(bytes[i + 1]) >= 0x21 &&
          static_cast<unsigned char>(bytes[i + 1]) <= 0x7E) {
        JisToSjis(c, static_cast<unsigned char>(bytes[i + 1]), sjis);
        ++i;
      } else {
        sjis += '?';
      }
      continue;
    }
    if (mode == Kana && c >= 0x21 && c <= 0x5F) {
      // Moves 7-bit katakana to their Shift-JIS place: 0x31 becomes 0xB1.
      sjis += static_cast<char>(c + 0x80);
      continue;
    }
    sjis += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return FromLegacy(sjis, LegacyCodePage::Cp932);
}

std::string DecodeCharset(const std::string& bytes, const std::string& charset) {
  const std::string cs = Lower(Trim(charset));
  if (cs == "iso-2022-jp" || cs == "iso-2022-jp-1" || cs == "iso-2022-jp-2" || cs == "csiso2022jp")
    return DecodeIso2022Jp(bytes);
  if (cs == "shift_jis" || cs == "shift-jis" || cs == "sjis" || cs == "cp932" || cs == "x-sjis" ||
      cs == "windows-31j" || cs == "ms_kanji")
    return FromLegacy(bytes, LegacyCodePage::Cp932);
  if (cs == "euc-jp" || cs == "x-euc-jp") return DecodeEucJp(bytes);
  // JIS text consists of 7-bit bytes and would pass as valid UTF-8 with its escapes showing, so
  // the escape test has to come before the UTF-8 test.
  if (cs == "utf-8" || cs == "utf8" || cs == "us-ascii" || cs.empty()) {
    // Unlabelled (or labelled with the default, US-ASCII) text in JIS.
    if (cs != "utf-8" && cs != "utf8" && HoldsJisEscape(bytes)) return DecodeIso2022Jp(bytes);
    if (ValidUtf8(bytes)) return bytes;
    return FromLegacy(bytes, LegacyCodePage::Cp1252);
  }
  if (cs == "iso-8859-1" || cs == "latin1" || cs == "windows-1252" || cs == "cp1252")
    return FromLegacy(bytes, LegacyCodePage::Cp1252);
  // An unknown charset name is treated like unlabelled text, but without the JIS test: UTF-8 if it
  // is valid, else code page 1252.
  if (ValidUtf8(bytes)) return bytes;
  return FromLegacy(bytes, LegacyCodePage::Cp1252);
}

std::string DecodeQuotedPrintable(const std::string& text, bool header) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (header && c == '_') {
      out += ' ';
      continue;
    }
    if (c != '=') {
      out += c;
      continue;
    }
    // "=" then white space up to the line end: a soft line break.
    size_t j = i + 1;
    while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
    // An "=" with nothing but blanks behind it at the end of the text is dropped as a soft break
    // too.
    if (j >= n) break;
    if (text[j] == '\n' || text[j] == '\r') {
      if (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
      i = j;
      continue;
    }
    if (i + 2 < n && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
      // "=E3" gives 14 * 16 + 3 = 227, the byte 0xE3; the charset is applied later by the caller.
      out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
      i += 2;
      continue;
    }
    out += '=';  // a lone "=" is kept as it stands
  }
  return out;
}

std::optional<std::string> DecodeBase64(const std::string& text) {
  // Encoded text is broken into lines, and the strict decoding below would reject the line breaks,
  // so white space goes first.
  std::string compact;
  for (char c : text)
    if (!isspace(static_cast<unsigned char>(c))) compact += c;
  const QByteArray::FromBase64Result r = QByteArray::fromBase64Encoding(
      QByteArray::fromStdString(compact), QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return r.decoded.toStdString();
}

std::string DecodeHeaderValue(const std::string& raw) {
  // A header written in JIS without encoded words: its JIS runs are decoded
  // first, as a whole (an encoded word is plain ASCII and comes through as
  // it stands), so that no cut below can fall inside a JIS run.
  const std::string value = HoldsJisEscape(raw) ? DecodeIso2022Jp(raw) : raw;
  std::string out;
  size_t pos = 0;
  bool lastWasWord = false;
  // A word ends at the first "?=" behind its kind letter; once no "?=" is
  // left, no later word can end either. Looking for the end only when one
  // exists keeps a value of thousands of unclosed words linear.
  const size_t lastClose = value.rfind("?=");
  while (pos < value.size()) {
    const size_t start = value.find("=?", pos);
    if (start == std::string::npos) {
      out += DecodeCharset(value.substr(pos), "");
      break;
    }
    const size_t q1 = value.find('?', start + 2);
    const size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
    // An encoded word is "=?charset?K?data?=". The second "?" must stand exactly two places behind
    // the first, which leaves room for one kind letter.
    const bool shaped = q2 != std::string::npos && q2 == q1 + 2;
    // The search starts behind q2, since data beginning with "=", as in "?Q?=41?=", would
    // otherwise form a false "?=" with that question mark.
    const size_t end =
        shaped && lastClose != std::string::npos && lastClose > q2 ? value.find("?=", q2 + 1) : std::string::npos;
    if (end == std::string::npos) {
      // What only looks like a word is kept as text up to and including its "=?", and the search
      // goes on behind it.
      out += DecodeCharset(value.substr(pos, start + 2 - pos), "");
      pos = start + 2;
      lastWasWord = false;
      continue;
    }
    const std::string between = value.substr(pos, start - pos);
    // White space between two encoded words is not part of the text.
    if (!(lastWasWord && Trim(between).empty())) out += DecodeCharset(between, "");
    std::string charset = value.substr(start + 2, q1 - start - 2);
    const size_t star = charset.find('*');  // language suffix
    if (star != std::string::npos) charset.resize(star);
    const char kind = static_cast<char>(toupper(static_cast<unsigned char>(value[q1 + 1])));
    const std::string data = value.substr(q2 + 1, end - q2 - 1);
    std::string bytes;
    if (kind == 'B') {
      // Some encoded words lack their padding: "QQ" is filled up to "QQ==" and gives "A". Data
      // that still cannot be decoded become a single "?".
      std::string padded = data;
      while (padded.size() % 4) padded += '=';
      bytes = DecodeBase64(padded).value_or("?");
    } else if (kind == 'Q') {
      bytes = DecodeQuotedPrintable(data, true);
    } else {
      bytes = data;
    }
    out += DecodeCharset(bytes, charset);
    pos = end + 2;
    lastWasWord = true;
  }
  return out;
}

std::string MailLabelSeparator(const std::string& languageName) {
  const std::string lower = Lower(languageName);
  if (lower == "japanese") return "\xE3\x80\x82";
  if (lower == "chinese") return "";
  return ".";
}

MailTextResult MailToText(const std::string& bytes, const std::string& separator) {
  // On failure only error is set and text stays empty.
  MailTextResult result;
  if (bytes.size() > kMaxMail) {
    result.error = "the mail is too large";
    return result;
  }
  Part mail;
  if (!SplitPart(bytes, mail)) {
    result.error = "the file has no mail header";
    return result;
  }
  const std::optional<std::string> body = FirstTextPart(mail, 0);
  if (!body) {
    result.error = "the mail has no text part";
    return result;
  }
  std::string text;
  const std::string from = mail.Get("from");
  // Decoded before the address is cut out, so brackets inside an encoded word count as well. With
  // "." as separator this gives "From.", then "box." on the next line. A missing sender or subject
  // leaves out its label too.
  if (!from.empty()) text += "From" + separator + "\n" + Address(DecodeHeaderValue(from)) + separator + "\n";
  const std::string subject = mail.Get("subject");
  if (!subject.empty())
    text += "Subject" + separator + "\n" + DecodeHeaderValue(subject) + separator + "\n";
  text += "Body" + separator + "\n" + NormaliseLines(*body);
  // text holds at least the "Body" line here, so back() has a character to look at; an empty body
  // gets no second line end.
  if (text.back() != '\n') text += '\n';
  result.text = std::move(text);
  return result;
}
