#include "foundation/rtf.h"

#include <gtest/gtest.h>

namespace {

RtfDocument Read(const std::string& rtf) {
  RtfReadResult r = ReadRtf(rtf);
  EXPECT_TRUE(r.document.has_value()) << r.error;
  return r.document.value_or(RtfDocument{});
}

// The shape a word processor writes: a header with font and colour tables,
// a style sheet and document info that are not text, fields, Unicode
// escapes with their fallback bytes, and Japanese in a Shift-JIS font.
const char kWordProcessorSample[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\n"
    "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}"
    "{\\f1\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}"
    "{\\f2\\fswiss\\fcharset0 Arial{\\*\\falt Helvetica};}}\n"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\n"
    "{\\stylesheet{\\s0\\snext0 Normal;}}\n"
    "{\\info{\\author Someone}{\\title A title}}\n"
    "{\\*\\generator Writer;}\\viewkind4\\uc1\\pard\\plain\\f0\\fs24 Hello "
    "{\\b bold} {\\i italic}{\\ul  under}{\\ulnone } \\cf1 red\\cf0 .\\par\n"
    "\\pard{\\f1\\fs22 \\'93\\'fa\\'96\\'7b\\'8c\\'ea}\\tab caf\\u233\\'e9s "
    "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}\\par\n"
    "{\\f2\\uc2\\u26085\\'93\\'fa end}\\emdash\\par}\n";

TEST(Rtf, ReadsAWordProcessorDocument) {
  RtfDocument doc = Read(kWordProcessorSample);
  EXPECT_EQ(doc.PlainText(),
            "Hello bold italic under red.\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\tcaf\xC3\xA9s link\n"
            "\xE6\x97\xA5 end\xE2\x80\x94\n");
  auto runWith = [&](const std::string& text) -> const RtfRun* {
    for (const RtfRun& r : doc.runs)
      if (r.text.find(text) != std::string::npos) return &r;
    return nullptr;
  };
  ASSERT_TRUE(runWith("bold"));
  EXPECT_TRUE(runWith("bold")->format.bold);
  EXPECT_EQ(runWith("bold")->format.font, "Times New Roman");
  EXPECT_EQ(runWith("bold")->format.halfPoints, 24);
  EXPECT_TRUE(runWith("italic")->format.italic);
  EXPECT_TRUE(runWith("under")->format.underline);
  ASSERT_TRUE(runWith("red")->format.color);
  EXPECT_EQ(*runWith("red")->format.color, 0xFF0000u);
  EXPECT_FALSE(runWith(".")->format.color);
  const RtfRun* japanese = runWith("\xE6\x97\xA5\xE6\x9C\xAC");
  ASSERT_TRUE(japanese);
  EXPECT_EQ(japanese->format.font, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D");
  EXPECT_EQ(japanese->format.halfPoints, 22);
  EXPECT_EQ(runWith(" end")->format.font, "Arial");
}

TEST(Rtf, OurOwnFormRoundTripsByteForByte) {
  RtfDocument doc;
  RtfFormat plain;
  RtfFormat fancy;
  fancy.bold = fancy.italic = fancy.underline = true;
  fancy.font = "\xEF\xBC\xAD\xEF\xBC\xB3 Gothic";
  fancy.color = 0x123456;
  fancy.halfPoints = 30;
  RtfFormat blue;
  blue.color = 0x0000FF;
  doc.Append("Braces {x} and \\ back\tslash\n", plain);
  doc.Append("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 text", fancy);
  doc.Append("no\xC2\xA0" "break \xF0\xA0\xAE\xB7\xE9\x87\x8E \xE2\x98\x85\xE2\x91\xA0\xEF\xBD\xB1", blue);
  doc.Append("\n\nblue ", blue);
  doc.Append("7 digits after a word", plain);
  const std::string first = WriteRtf(doc);
  for (char c : first) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  RtfDocument back = Read(first);
  EXPECT_EQ(back, doc);
  EXPECT_EQ(WriteRtf(back), first);
  EXPECT_EQ(WriteRtf(RtfDocument{}), WriteRtf(Read(WriteRtf(RtfDocument{}))));
}

// Whatever the reader takes in writes out and reads back the same; face
// names are the part most easily lost.
TEST(Rtf, FontNamesSurviveWritingAndReadingAgain) {
  const struct {
    const char* rtf;  // a font table entry as a document may carry it
    const char* name;
  } cases[] = {
      {"{\\f1 A\tB;}", "A\tB"},
      {"{\\f1 a\\\np\\par q;}", "apq"},  // a paragraph mark is no part of a name
      {"{\\f1 A\\tab B;}", "A\tB"},
      {"{\\f1 \\tab Lead;}", "\tLead"},
      {"{\\f1 Trail\t;}", "Trail\t"},
      {"{\\f1   Spaced  Out  ;}", "Spaced  Out"},
      {"{\\f1 \\{Braced\\}\\\\;}", "{Braced}\\"},
      {"{\\f1\\fcharset128 \\'82\\'6c\\'82\\'72;}", "\xEF\xBC\xAD\xEF\xBC\xB3"},
      {"{\\f1\\fnil A\\'3bB;}", "A;B"},  // a ";" that does not end the entry
      {"{\\f1 \\'3b\\'3b;}", ";;"},
  };
  for (const auto& c : cases) {
    const std::string rtf = std::string("{\\rtf1{\\fonttbl") + c.rtf + "}\\f1 text}";
    const RtfDocument doc = Read(rtf);
    ASSERT_EQ(doc.runs.size(), 1u) << c.rtf;
    EXPECT_EQ(doc.runs[0].format.font, c.name) << c.rtf;
    EXPECT_EQ(Read(WriteRtf(doc)), doc) << c.rtf;
  }
  // A face name far longer than any real one is cut, between characters.
  std::string longName;
  for (int i = 0; i < 20000; ++i) longName += "\\u26085?";
  const RtfDocument doc = Read("{\\rtf1{\\fonttbl{\\f1 " + longName + ";}}\\f1 text}");
  ASSERT_EQ(doc.runs.size(), 1u);
  EXPECT_EQ(doc.runs[0].format.font.size(), 255u);  // 85 characters of three bytes
  EXPECT_EQ(Read(WriteRtf(doc)), doc);
}

TEST(Rtf, CodePageEscapesFollowTheDocumentCodePage) {
  EXPECT_EQ(Read("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}").PlainText(), "\xE3\x81\x82");
  EXPECT_EQ(Read("{\\rtf1\\ansi \\'e9\\'80}").PlainText(), "\xC3\xA9\xE2\x82\xAC");
  // Raw 8-bit bytes are taken in the code page too.
  EXPECT_EQ(Read("{\\rtf1\\ansi\\ansicpg932 \x82\xa0}").PlainText(), "\xE3\x81\x82");
  // \uc0: no fallback to skip; a lone surrogate gives a replacement character.
  EXPECT_EQ(Read("{\\rtf1\\uc0\\u-10179 x\\u65 B}").PlainText(), "\xEF\xBF\xBDxAB");
}

TEST(Rtf, DamagedInputIsRefused) {
  const struct {
    const char* rtf;
  } cases[] = {
      {""},
      {"plain text"},
      {"{\\rtf1 never closed"},
      {"{\\rtf1 bad \\'zz escape}"},
      {"{\\rtf1 cut \\'8"},
      {"{\\rtf1 \\bin99 short}"},
      {"{\\rtf1 trailing backslash\\"},
      {"{\\rtf1 \\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}"},
  };
  for (const auto& c : cases) {
    RtfReadResult r = ReadRtf(c.rtf);
    EXPECT_FALSE(r.document) << c.rtf;
    EXPECT_FALSE(r.error.empty()) << c.rtf;
  }
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) deep += '{';
  EXPECT_FALSE(ReadRtf(deep).document);
  // Text after the document's closing brace is ignored.
  EXPECT_EQ(Read("{\\rtf1 a}\r\n\0junk").PlainText(), "a");
}

}  // namespace
