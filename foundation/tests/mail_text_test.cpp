#include "foundation/mail_text.h"

#include <gtest/gtest.h>

namespace {

const std::string kA = "\xE3\x81\x82";    // hiragana a
const std::string kNichi = "\xE6\x97\xA5";  // the kanji for day

TEST(MailText, CharsetAndTransferDecoding) {
  const struct {
    std::string bytes, charset, utf8;
  } cases[] = {
      {"\x1B$B$\"\x1B(B", "ISO-2022-JP", kA},
      {"x\x1B$BF|\x1B(Jy", "iso-2022-jp", "x" + kNichi + "y"},
      {"\x1B(I1\x1B(B", "ISO-2022-JP", "\xEF\xBD\xB1"},  // half-width katakana a
      {"\x1B$B$", "ISO-2022-JP", "?"},                     // cut inside a character
      {"\x1B$B$\"\n$\"", "ISO-2022-JP", kA + "\n$\""},     // a line end shifts back
      {"\x82\xA0", "Shift_JIS", kA},
      {"\x82\xA0", "windows-31j", kA},
      {"\xA4\xA2", "EUC-JP", kA},
      {"caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
      {"caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
      {"caf\xE9", "", "caf\xC3\xA9"},  // not UTF-8: taken as Windows-1252
      // JIS without a charset label (or with the default one) is JIS.
      {"\x1B$B$\"\x1B(B", "", kA},
      {"x\x1B$@F|\x1B(Jy", "US-ASCII", "x" + kNichi + "y"},
      {"\x1B$BF|\r\nF|", "", kNichi + "\r\nF|"},  // each line starts in ASCII
      {"\x1B(I1", "", "\xEF\xBD\xB1"},
      {"a\x1B[0mb", "", "a\x1B[0mb"},  // another escape stays
      {"\x1B$B$\"\x1B(B", "utf-8", "\x1B$B$\"\x1B(B"},  // a label is believed
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCharset(c.bytes, c.charset), c.utf8) << c.bytes;

  const struct {
    std::string in, out;
  } qp[] = {
      {"a=3Db", "a=b"},   {"soft=\r\nbreak", "softbreak"}, {"soft=  \nbreak", "softbreak"},
      {"end=", "end"},    {"bad=ZZ", "bad=ZZ"},            {"cut=4", "cut=4"},
      {"=82=A0", "\x82\xA0"},
  };
  for (const auto& c : qp) EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.in;
  EXPECT_EQ(DecodeQuotedPrintable("a_b", true), "a b");

  EXPECT_EQ(DecodeBase64("aGVs\r\nbG8="), "hello");
  EXPECT_FALSE(DecodeBase64("a$b%"));
}

TEST(MailText, HeaderWords) {
  // ESC $ B, the JIS code of hiragana a, ESC ( B in base64.
  EXPECT_EQ(DecodeHeaderValue("=?ISO-2022-JP?B?GyRCJCIbKEI=?="), kA);
  EXPECT_EQ(DecodeHeaderValue("=?iso-2022-jp?b?GyRCJCIbKEI?= =?UTF-8?Q?caf=C3=A9_x?= tail"),
            kA + "caf\xC3\xA9 x tail");
  EXPECT_EQ(DecodeHeaderValue("=?shift_jis?B?gqA=?="), kA);
  // A subject written in JIS as it stands, also beside an encoded word and
  // with a kanji whose JIS bytes read "=?" (0x3D 0x3F).
  EXPECT_EQ(DecodeHeaderValue("Re: \x1B$B$\"F|\x1B(B"), "Re: " + kA + kNichi);
  EXPECT_EQ(DecodeHeaderValue("\x1B$B$\"\x1B(B =?ISO-2022-JP?B?GyRCRnwbKEI=?="), kA + " " + kNichi);
  EXPECT_EQ(DecodeHeaderValue("\x1B$B=?\x1B(B?"), DecodeCharset("\x1B$B=?\x1B(B?", "ISO-2022-JP"));
  EXPECT_EQ(DecodeHeaderValue("broken =?utf-8?Q?no end"), "broken =?utf-8?Q?no end");
  // Words that do not close stay as they stand around one that does.
  EXPECT_EQ(DecodeHeaderValue("=?a?Q =?utf-8?Q?x?= =?b?Q? y"), "=?a?Q x =?b?Q? y");
  // Thousands of words that never close are read once, not once a word.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "=?a?Q? ";
  EXPECT_EQ(DecodeHeaderValue(many), many);
}

TEST(MailText, LabelledText) {
  const std::string plain =
      "From: Taro <taro@example.jp>\r\n"
      "To: someone@example.com\r\n"
      "Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=\r\n"
      " folded\r\n"
      "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\n"
      "\r\n"
      "\x1B$B$\"\x1B(B line one\r\nline two\r\n";
  MailTextResult r = MailToText(plain, ".");
  ASSERT_TRUE(r.text) << r.error;
  EXPECT_EQ(*r.text, "From.\ntaro@example.jp.\nSubject.\n" + kA + " folded.\nBody.\n" + kA +
                         " line one\nline two\n");

  const std::string multipart =
      "From: a@b\nSubject: s\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"----=_Part_1\"\n\n"
      "preamble\n"
      "------=_Part_1\n"
      "Content-Type: multipart/alternative; boundary=inner\n\n"
      "--inner\nContent-Type: text/html\n\n<p>html</p>\n"
      "--inner\nContent-Type: text/plain; charset=shift_jis\n"
      "Content-Transfer-Encoding: quoted-printable\n\n=82=A0 soft=\nly\n"
      "--inner--\n"
      "------=_Part_1\nContent-Type: text/plain\n\nsecond part\n"
      "------=_Part_1--\n";
  r = MailToText(multipart, "\xE3\x80\x82");
  ASSERT_TRUE(r.text) << r.error;
  EXPECT_EQ(*r.text, "From\xE3\x80\x82\na@b\xE3\x80\x82\nSubject\xE3\x80\x82\ns\xE3\x80\x82\n"
                     "Body\xE3\x80\x82\n" + kA + " softly\n");

  const std::string base64 =
      "Subject: b\nContent-Transfer-Encoding: base64\nContent-Type: text/plain; charset=utf-8\n\n"
      "aGVs\nbG8=\n";
  r = MailToText(base64, "");
  ASSERT_TRUE(r.text);
  EXPECT_EQ(*r.text, "Subject\nb\nBody\nhello\n");

  EXPECT_EQ(MailLabelSeparator("Japanese"), "\xE3\x80\x82");
  EXPECT_EQ(MailLabelSeparator("CHINESE"), "");
  EXPECT_EQ(MailLabelSeparator("English"), ".");
}

TEST(MailText, JisMailWithoutACharset) {
  const std::string mail =
      "From: \x1B$BB@O:\x1B(B <taro@example.jp>\r\n"
      "Subject: \x1B$B$\"\x1B(B\r\n"
      "\r\n"
      "\x1B$B$\"\x1B(B one\r\n\x1B$BF|\x1B(B\r\n";
  const MailTextResult r = MailToText(mail, ".");
  ASSERT_TRUE(r.text) << r.error;
  EXPECT_EQ(*r.text, "From.\ntaro@example.jp.\nSubject.\n" + kA + ".\nBody.\n" + kA + " one\n" + kNichi + "\n");
}

TEST(MailText, RefusedMails) {
  EXPECT_FALSE(MailToText("", ".").text);
  EXPECT_FALSE(MailToText("no header here\n\nbody", ".").text);
  EXPECT_FALSE(MailToText("Content-Type: text/html\n\n<p>x</p>", ".").text);
  EXPECT_FALSE(MailToText("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png\n\nx\n--b--\n", ".").text);
}

}  // namespace
