// Mails (.eml) turned into labelled UTF-8 text for speaking: the sender,
// the subject and the body of the first text part, with the Japanese mail
// encodings (ISO-2022-JP, Shift-JIS, EUC-JP) and the transfer encodings
// (quoted-printable, base64) decoded. Every decoder checks its bounds:
// damaged input gives replacement characters or an error, never a read
// past the end.
#pragma once
#include <optional>
#include <string>

// ISO-2022-JP (ASCII, JIS X 0201 Roman and katakana, JIS X 0208) to UTF-8.
std::string DecodeIso2022Jp(const std::string& bytes);
// Bytes in a named character set to UTF-8; unknown sets are taken as
// UTF-8 when valid, else as Windows-1252.
std::string DecodeCharset(const std::string& bytes, const std::string& charset);
// Quoted-printable to bytes; "=" at a line end joins the lines. With
// header set, "_" stands for a blank (encoded words).
std::string DecodeQuotedPrintable(const std::string& text, bool header = false);
// Base64 to bytes; white space is skipped, none for a damaged text.
std::optional<std::string> DecodeBase64(const std::string& text);
// A header value with its encoded words ("=?charset?B|Q?...?=") decoded.
std::string DecodeHeaderValue(const std::string& value);

struct MailTextResult {
  std::optional<std::string> text;  // none when the mail was refused
  std::string error;
};

// The labelled text: "From" + separator, the address, "Subject" +
// separator, the subject, "Body" + separator, the body; lines end in "\n".
// Refused: no header, or no text part (an HTML-only mail).
MailTextResult MailToText(const std::string& bytes, const std::string& separator);
// The label separator for the speech language's display name: the
// Japanese full stop for "Japanese", nothing for "Chinese", else ".".
std::string MailLabelSeparator(const std::string& languageName);
