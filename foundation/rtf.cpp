/*
 * Reads RTF into runs of UTF-8 text with their formatting, and writes such runs back as RTF.
 * Reading is a single pass: the input is split into braces, control words and text, a stack keeps
 * the state of each open group, and bytes in a legacy code page gather until they can be decoded
 * together. Decoded text then goes to the document or to a font name, depending on the group's
 * destination. Writing goes over the runs twice, first to number the fonts and colours, then to
 * write the text that refers to those numbers.
 */
#include "foundation/rtf.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "foundation/codepage.h"

std::string RtfDocument::PlainText() const {
  std::string text;
  for (const RtfRun& run : runs) text += run.text;
  return text;
}

void RtfDocument::Append(const std::string& text, const RtfFormat& format) {
  if (text.empty()) return;
  // The reader delivers plain text one character at a time; joining equal formats keeps a sentence
  // in one run.
  if (!runs.empty() && runs.back().format == format) {
    runs.back().text += text;
  } else {
    runs.push_back({text, format});
  }
}

bool LooksLikeRtf(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size() && isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  // A shorter rest simply compares unequal, and i equal to the size is still a valid position, so
  // empty input gives false.
  return bytes.compare(i, 5, "{\\rtf") == 0;
}

namespace {

constexpr int kMaxDepth = 256;
constexpr size_t kMaxWord = 32;
// Face names are short (a word processor keeps 31 characters); a longer
// one is cut, so that every run's format stays small to copy and compare.
constexpr size_t kMaxFontName = 255;

std::string Utf8Of(char32_t c) {
  // Surrogate halves and values past U+10FFFF are no characters and become U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  const char32_t one[1] = {c};
  return QString::fromUcs4(one, 1).toStdString();
}

// Where a group's text goes. A nested group starts with its parent's destination, so everything
// inside a skipped group is skipped unless a group changes it.
enum class Dest { Text, FontTable, ColorTable, Skip };

// The state in force inside one group: copied from the parent at "{" and dropped at "}", which is
// how formatting ends with its group. Font and colour are table numbers here; Format looks them up
// when text is appended.
struct GroupState {
  Dest dest = Dest::Text;
  bool bold = false, italic = false, underline = false;
  int font = -1;  // -1: the default font
  int color = 0;
  int halfPoints = 0;
  int uc = 1;
};

struct FontDef {
  std::string name;
  int charset = 0;
};

// Destinations whose text is not part of the document.
const std::set<std::string>& SkippedDestinations() {
  static const std::set<std::string> names = {
      "info",     "stylesheet", "pict",     "header",   "headerl",  "headerr",
      "headerf",  "footer",     "footerl",  "footerr",  "footerf",  "footnote",
      "object",   "fldinst",    "themedata", "colorschememapping", "datastore",
      "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator",
      "xmlnstbl", "mmathPr",    "filetbl",  "revtbl",   "pgdsctbl", "author",
      "operator", "title",      "subject",  "keywords", "comment",  "doccomm",
      "annotation", "atnid",    "atnauthor", "template", "userprops", "nonshppict",
      "shp",      "shpinst",    "objdata",  "bkmkstart", "bkmkend", "listtext",
      "pntext",   "pntxta",     "pntxtb",   "private",  "xe",       "tc",
      "txe",      "wgrffmtfilter", "fchars", "lchars",  "pgptbl"};
  return names;
}

// Holds a reference to the input, so the bytes must outlive it, and moves its document out at the
// end, so one Reader serves one Run.
class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}

  // Stops at the brace that closes the outermost group; bytes after it are not looked at. On
  // failure the result carries only the error, not the text read so far.
  RtfReadResult Run() {
    if (!LooksLikeRtf(in_)) return Fail("the data is not RTF");
    while (pos_ < in_.size() && isspace(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    bool closed = false;
    while (pos_ < in_.size() && !closed) {
      const unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c == '{') {
        ++pos_;
        // Pending bytes belong to the group before the brace, so they are decoded before the stack
        // changes.
        Flush();
        skip_ = 0;
        // The check comes before the push: 256 groups may be open at once, the 257th is refused.
        if (stack_.size() >= kMaxDepth) return Fail("groups nested too deep");
        stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
        groupStart_ = true;
        continue;
      }
      if (c == '}') {
        ++pos_;
        Flush();
        skip_ = 0;
        if (stack_.empty()) return Fail("a group closes that was never opened");
        // Must come before the pop, because it reads the state of the group that is closing.
        EndGroup();
        stack_.pop_back();
        groupStart_ = false;
        if (stack_.empty()) closed = true;
        continue;
      }
      if (stack_.empty()) return Fail("text outside the document group");
      if (c == '\\') {
        if (!ControlSymbolOrWord()) return Fail(error_);
        continue;
      }
      ++pos_;
      groupStart_ = false;
      // Line breaks in the file are layout, not text; they leave pending bytes and the skip count
      // untouched.
      if (c == '\r' || c == '\n') continue;
      if (skip_ > 0) {
        --skip_;
        continue;
      }
      // High bytes are held back, since a Japanese character can take two of them and must reach
      // the decoder whole.
      if (c >= 0x80) {
        pending_.push_back(static_cast<char>(c));
      } else {
        // Keeps the order: the bytes held back come before this character.
        Flush();
        EmitChar(static_cast<char>(c));
      }
    }
    if (!closed) return Fail("the data ends inside a group");
    Flush();
    RtfReadResult result;
    result.document = std::move(doc_);
    return result;
  }

 private:
  RtfReadResult Fail(const std::string& why) {
    RtfReadResult r;
    r.error = why;
    return r;
  }

  GroupState& State() { return stack_.back(); }

  // Charset 128 means code page 932, and 0 and 1 follow the document's \ansicpg, as does a font
  // that is not in the table. Other charsets are read as Windows-1252.
  LegacyCodePage PageOfCurrentFont() {
    // Font names are in their own font's character set.
    const int f = State().dest == Dest::FontTable ? fontDef_
                  : State().font < 0             ? defaultFont_
                                                 : State().font;
    auto it = fonts_.find(f);
    if (it != fonts_.end()) {
      if (it->second.charset == 128) return LegacyCodePage::Cp932;
      if (it->second.charset != 0 && it->second.charset != 1) return LegacyCodePage::Cp1252;
    }
    return codePage_ == 932 ? LegacyCodePage::Cp932 : LegacyCodePage::Cp1252;
  }

  void Flush() {
    if (pending_.empty()) return;
    std::string bytes;
    bytes.swap(pending_);
    Emit(FromLegacy(bytes, PageOfCurrentFont()));
  }

  void EmitChar(char c) {
    if (State().dest == Dest::FontTable && c == ';') {
      CommitFont();
      return;
    }
    if (State().dest == Dest::ColorTable) {
      if (c == ';') {
        // For ";\red255;" the first ";" stores an entry without a colour as number 0, the second
        // stores 0xFF0000 as number 1. colorSet_ tells such an empty entry from black.
        colors_.push_back(colorSet_ ? std::optional<uint32_t>(color_) : std::nullopt);
        color_ = 0;
        colorSet_ = false;
      }
      return;
    }
    Emit(std::string(1, c));
  }

  void Emit(const std::string& raw) {
    // Control characters other than tab and line end are not text.
    std::string text;
    // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so the filter cannot break
    // one.
    for (char c : raw)
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') text += c;
    switch (State().dest) {
      case Dest::Text:
        // Whatever arrives here came between the two halves of a pair; EmitCodePoint clears
        // pendingHigh_ before it emits, so a complete pair does not land here.
        if (pendingHigh_) {
          // A high surrogate with no low one after it.
          pendingHigh_ = 0;
          doc_.Append(Utf8Of(0xFFFD), Format());
        }
        doc_.Append(text, Format());
        break;
      case Dest::FontTable: {
        // A face name is one line: a paragraph mark in it is no part of it.
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        size_t from = 0;
        // Characters arrive singly, so blanks are dropped only before the name begins; those
        // inside "Times New Roman" stay.
        if (fontName_.empty())
          while (from < text.size() && text[from] == ' ') ++from;
        // Up to four bytes more than the limit are kept, so that CommitFont can see that a name is
        // too long and find where a character starts. With 250 bytes stored there is room for 9.
        const size_t room = kMaxFontName + 4 - std::min(fontName_.size(), kMaxFontName + 4);
        fontName_.append(text, from, room);
        break;
      }
      default:
        break;
    }
  }

  void CommitFont() {
    std::string name = fontName_;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (name.size() > kMaxFontName) {
      // Cut at a character's start, never inside one.
      size_t cut = kMaxFontName;
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
      name.resize(cut);
      while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    // An entry can end at a ";", at the next \f or with its group. Clearing the name keeps the
    // group's end from storing it a second time.
    fonts_[fontDef_].name = name;
    fontName_.clear();
  }

  // Looks the numbers up at the moment text is appended, so the tables must have been read before
  // the text that uses them. An unknown font leaves the name unset, and colour 0 or a number past
  // the table leaves the colour unset.
  RtfFormat Format() {
    const GroupState& s = State();
    RtfFormat f;
    f.bold = s.bold;
    f.italic = s.italic;
    f.underline = s.underline;
    const int font = s.font < 0 ? defaultFont_ : s.font;
    auto it = fonts_.find(font);
    if (it != fonts_.end()) f.font = it->second.name;
    if (s.color > 0 && static_cast<size_t>(s.color) < colors_.size()) f.color = colors_[s.color];
    f.halfPoints = s.halfPoints;
    return f;
  }

  void EndGroup() {
    // Takes in a name whose closing ";" is absent.
    if (State().dest == Dest::FontTable && !fontName_.empty()) CommitFont();
  }

  void EmitCodePoint(long value) {
    char32_t c = static_cast<char32_t>(value < 0 ? value + 65536 : value);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (pendingHigh_) {
        pendingHigh_ = 0;
        Emit(Utf8Of(0xFFFD));
      }
      pendingHigh_ = c;
      return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      if (!pendingHigh_) {
        Emit(Utf8Of(0xFFFD));
        return;
      }
      // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
      const char32_t full = 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (c - 0xDC00);
      pendingHigh_ = 0;
      Emit(Utf8Of(full));
      return;
    }
    Emit(Utf8Of(c));
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // At a backslash: one control symbol or control word.
  bool ControlSymbolOrWord() {
    ++pos_;
    if (pos_ >= in_.size()) {
      error_ = "the data ends after a backslash";
      return false;
    }
    const char c = in_[pos_];
    if (!isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      const bool wasStart = groupStart_;
      groupStart_ = false;
      if (c == '\'') {
        // Both digits must be there; an escape that ends exactly at the end of the data passes.
        if (pos_ + 2 > in_.size()) {
          error_ = "a hexadecimal escape is cut short";
          return false;
        }
        const int hi = HexValue(in_[pos_]), lo = HexValue(in_[pos_ + 1]);
        if (hi < 0 || lo < 0) {
          error_ = "a hexadecimal escape is damaged";
          return false;
        }
        pos_ += 2;
        if (skip_ > 0) {
          --skip_;
          return true;
        }
        // No flush here: \'83\'41 must reach the decoder as two bytes to become one katakana
        // character in code page 932.
        pending_.push_back(static_cast<char>(hi * 16 + lo));
        return true;
      }
      if (c == '*') {
        // Counts only as the first thing in a group. The whole group is then skipped, even when
        // its destination is one the reader knows.
        if (wasStart) State().dest = Dest::Skip;
        return true;
      }
      Flush();
      if (skip_ > 0) {
        --skip_;
        return true;
      }
      switch (c) {
        case '\\': case '{': case '}': EmitChar(c); break;
        case '~': Emit("\xC2\xA0"); break;
        case '_': Emit("-"); break;
        case '\r': case '\n': Emit("\n"); break;  // same as \par
        default: break;                           // \- and unknown symbols
      }
      return true;
    }
    size_t start = pos_;
    while (pos_ < in_.size() && isalpha(static_cast<unsigned char>(in_[pos_]))) {
      // 32 letters pass; a 33rd is an error.
      if (pos_ - start >= kMaxWord) {
        error_ = "a control word is too long";
        return false;
      }
      ++pos_;
    }
    const std::string word = in_.substr(start, pos_ - start);
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && isdigit(static_cast<unsigned char>(in_[pos_]))) {
      // Ten digits fit a long long with ease, so the sum cannot overflow before it is clamped to
      // int below.
      if (++digits > 10) {
        error_ = "a control word's number is too long";
        return false;
      }
      param = param * 10 + (in_[pos_] - '0');
      hasParam = true;
      ++pos_;
    }
    if (negative) param = -param;
    if (param > INT_MAX) param = INT_MAX;
    if (param < INT_MIN) param = INT_MIN;
    // One blank after a control word belongs to the word; a second one is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    const bool wasStart = groupStart_;
    groupStart_ = false;
    return Word(word, hasParam, static_cast<int>(param), wasStart);
  }

  // Acts on one control word, and the order of the tests matters: raw data first, then fallback
  // and skipped groups, then destinations, tables and formatting.
  bool Word(const std::string& w, bool hasParam, int param, bool groupStart) {
    GroupState& s = State();
    // Comes before every skip test, because the raw bytes must be jumped even in a skipped group;
    // a brace among them would otherwise open or close a group.
    if (w == "bin") {
      Flush();
      // Compared with what is left rather than added to pos_, so a huge number cannot wrap round.
      if (param < 0 || static_cast<size_t>(param) > in_.size() - pos_) {
        error_ = "binary data runs past the end";
        return false;
      }
      pos_ += static_cast<size_t>(param);
      return true;
    }
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    if (s.dest == Dest::Skip) return true;
    // These names open a destination only as the first word of a group; elsewhere they fall
    // through and have no effect.
    if (groupStart && SkippedDestinations().count(w)) {
      Flush();
      s.dest = Dest::Skip;
      return true;
    }
    if (w == "u") {
      Flush();
      EmitCodePoint(param);
      skip_ = s.uc;
      return true;
    }
    if (w == "ansicpg") {
      codePage_ = param;
      return true;
    }
    if (w == "deff") {
      defaultFont_ = param;
      return true;
    }
    if (w == "fonttbl") {
      Flush();
      s.dest = Dest::FontTable;
      return true;
    }
    if (w == "colortbl") {
      Flush();
      s.dest = Dest::ColorTable;
      colors_.clear();
      return true;
    }
    if (s.dest == Dest::FontTable) {
      if (w == "tab") {
        Emit("\t");
      } else if (w == "f") {
        // An unfinished name is stored under the old number before fontDef_ moves on.
        if (!fontName_.empty()) CommitFont();
        fontDef_ = param;
        // Makes the entry at once, so the font is known even if no charset or name follows.
        fonts_[fontDef_];
      } else if (w == "fcharset") {
        fonts_[fontDef_].charset = param;
      }
      return true;
    }
    if (s.dest == Dest::ColorTable) {
      const uint32_t v = static_cast<uint32_t>(std::clamp(param, 0, 255));
      // Colours are 0xRRGGBB, and each word replaces its own byte: red 18, green 52, blue 86 give
      // 0x123456.
      if (w == "red") color_ = (color_ & 0x00FFFF) | (v << 16);
      else if (w == "green") color_ = (color_ & 0xFF00FF) | (v << 8);
      else if (w == "blue") color_ = (color_ & 0xFFFF00) | v;
      else return true;
      colorSet_ = true;
      return true;
    }
    // Bytes read so far must be decoded and appended with the old font and format before a word
    // below changes them.
    Flush();
    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool on = !hasParam || param != 0;
    if (w == "uc") s.uc = std::clamp(param, 0, 16);
    else if (w == "par" || w == "line" || w == "row" || w == "page" || w == "sect") Emit("\n");
    else if (w == "tab" || w == "cell") Emit("\t");
    else if (w == "emdash") Emit("\xE2\x80\x94");
    else if (w == "endash") Emit("\xE2\x80\x93");
    else if (w == "bullet") Emit("\xE2\x80\xA2");
    else if (w == "lquote") Emit("\xE2\x80\x98");
    else if (w == "rquote") Emit("\xE2\x80\x99");
    else if (w == "ldblquote") Emit("\xE2\x80\x9C");
    else if (w == "rdblquote") Emit("\xE2\x80\x9D");
    else if (w == "b") s.bold = on;
    else if (w == "i") s.italic = on;
    else if (w == "ulnone") s.underline = false;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" ||
             w == "ulwave")
      s.underline = on;
    else if (w == "plain") {
      // Resets character formatting only; the fallback count and the destination stay.
      s.bold = s.italic = s.underline = false;
      s.font = -1;
      s.color = 0;
      s.halfPoints = 0;
    } else if (w == "f") s.font = param;
    else if (w == "cf") s.color = param;
    else if (w == "fs") s.halfPoints = std::clamp(param, 0, 3276);
    return true;
  }

  const std::string& in_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_;
  bool groupStart_ = false;
  int skip_ = 0;
  std::string pending_;
  // A high surrogate waiting for its low half; 0 when there is none.
  char32_t pendingHigh_ = 0;
  int codePage_ = 1252;
  int defaultFont_ = 0;
  std::map<int, FontDef> fonts_;
  int fontDef_ = 0;
  std::string fontName_;
  // The position in this table is the number that \cf uses.
  std::vector<std::optional<uint32_t>> colors_;
  uint32_t color_ = 0;
  bool colorSet_ = false;
  RtfDocument doc_;
  std::string error_;
};

// Text as RTF: the three special characters escaped, every non-ASCII
// character as \uN with "?" for readers that skip it.
void AppendEscaped(std::string& out, const std::string& utf8) {
  const std::u32string chars = QString::fromStdString(utf8).toStdU32String();
  for (char32_t c : chars) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      // The line break ends the control word and is dropped on reading, so it adds no second line
      // end.
      out += "\\par\n";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c < 0x20) {
      // Other control characters, the carriage return among them, are left out.
      continue;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      auto unit = [&](unsigned v) {
        out += "\\u" + std::to_string(static_cast<int16_t>(v)) + "?";
      };
      if (c > 0xFFFF) {
        const char32_t v = c - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
      } else {
        unit(c);
      }
    }
  }
}

}  // namespace

RtfReadResult ReadRtf(const std::string& bytes) { return Reader(bytes).Run(); }

std::string WriteRtf(const RtfDocument& document) {
  // Each font and colour once, numbered in the order they first appear.
  std::vector<std::string> fonts = {""};
  std::vector<uint32_t> colors;
  std::map<std::string, size_t> fontIndex;
  std::map<uint32_t, size_t> colorIndex;
  for (const RtfRun& run : document.runs) {
    // Entry 0 is the unnamed default font, so the first named one gets number 1. emplace takes the
    // size before the push, which makes the number equal the position.
    if (!run.format.font.empty() && fontIndex.emplace(run.format.font, fonts.size()).second)
      fonts.push_back(run.format.font);
    if (run.format.color && colorIndex.emplace(*run.format.color, colors.size()).second)
      colors.push_back(*run.format.color);
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil";
    if (!fonts[i].empty()) {
      out += ' ';
      // A ";" ends the entry: one in the name is written as a character code.
      std::string name;
      AppendEscaped(name, fonts[i]);
      for (char c : name) {
        // Replaced after escaping, so this backslash is not escaped again. On reading, \'3b goes
        // through the pending bytes and not through EmitChar, so it does not end the entry.
        if (c == ';') out += "\\'3b";
        else out += c;
      }
    }
    out += ";}";
  }
  out += "}\n{\\colortbl ;";
  for (uint32_t c : colors) {
    char buf[64];
    snprintf(buf, sizeof buf, "\\red%u\\green%u\\blue%u;", (c >> 16) & 0xFF, (c >> 8) & 0xFF,
             c & 0xFF);
    out += buf;
  }
  out += "}\n\\pard\\plain\n";
  for (const RtfRun& run : document.runs) {
    const RtfFormat& f = run.format;
    std::string words;
    if (f.bold) words += "\\b";
    if (f.italic) words += "\\i";
    if (f.underline) words += "\\ul";
    if (!f.font.empty()) words += "\\f" + std::to_string(fontIndex.at(f.font));
    // One is added because the table written above starts with an empty entry, number 0, for no
    // colour.
    if (f.color) words += "\\cf" + std::to_string(colorIndex.at(*f.color) + 1);
    if (f.halfPoints > 0) words += "\\fs" + std::to_string(f.halfPoints);
    if (words.empty()) {
      AppendEscaped(out, run.text);
    } else {
      // The braces end the formatting with the run, so the next one starts from the defaults. The
      // blank ends the last word: without it "\fs24" before the text "7" would read as \fs247.
      out += "{" + words + " ";
      AppendEscaped(out, run.text);
      out += "}";
    }
  }
  out += "}\n";
  return out;
}
