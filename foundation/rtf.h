// Rich text (RTF) read into runs of formatted UTF-8 text, and written back.
// The reader takes what word processors commonly write (font and colour
// tables, bold, italic, underline, size, paragraphs, Unicode and code-page
// escapes, Japanese text) and skips destinations it does not know; damaged
// input gives an error, never a partial document. The writer emits a small
// fixed form that the reader reads back unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RtfFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string font;           // face name, empty for the default
  std::optional<uint32_t> color;  // 0xRRGGBB, none for the default
  int halfPoints = 0;         // size in half points, 0 for the default

  bool operator==(const RtfFormat&) const = default;
};

// A run of text in one format; "\n" ends a paragraph, "\t" is a tab.
struct RtfRun {
  std::string text;
  RtfFormat format;

  bool operator==(const RtfRun&) const = default;
};

struct RtfDocument {
  std::vector<RtfRun> runs;

  // The text of every run, in order.
  std::string PlainText() const;
  // Appends text in a format, joining it to the last run when that has
  // the same format.
  void Append(const std::string& text, const RtfFormat& format);
  bool operator==(const RtfDocument&) const = default;
};

struct RtfReadResult {
  std::optional<RtfDocument> document;  // none when the input was refused
  std::string error;                    // why, in English, for logs and tests
};

// Whether the bytes start like RTF ("{\rtf" after optional white space).
bool LooksLikeRtf(const std::string& bytes);
RtfReadResult ReadRtf(const std::string& bytes);
// The document as RTF: 7-bit bytes, non-ASCII characters as \uN escapes.
std::string WriteRtf(const RtfDocument& document);
