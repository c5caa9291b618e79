// Randomized damage to RTF and mails: the readers must refuse or read it,
// never read out of bounds or hang (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "foundation/mail_text.h"
#include "foundation/rtf.h"

namespace {

// Applies one to eight random edits to its own copy of the text: overwriting a byte, erasing up to
// 16, inserting a token, cutting off the tail or inserting a random byte. The token list must not
// be empty, since its size is a divisor.
std::string Mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& tokens) {
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    // The position may equal s.size(), so insertions can also append; the edits that touch an
    // existing byte check at < s.size() first. A text cut down to nothing gets position 0 and can
    // grow again.
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 5) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng());
        break;
      case 1:
        if (at < s.size()) s.erase(at, 1 + rng() % 16);
        break;
      case 2:
        s.insert(at, tokens[rng() % tokens.size()]);
        break;
      case 3:
        s.resize(at);
        break;
      default:
        s.insert(at, 1, static_cast<char>(rng()));
        break;
    }
  }
  return s;
}

TEST(DocumentFuzz, RtfReader) {
  RtfDocument doc;
  RtfFormat f;
  f.bold = true;
  f.font = "\xE6\x98\x8E";
  doc.Append("text \xE6\x97\xA5 \xF0\x9F\x98\x80\n", f);
  doc.Append("more {}\\", RtfFormat{});
  const std::vector<std::string> seeds = {
      WriteRtf(doc),
      "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c;}}{\\colortbl;\\red1;}"
      "\\uc2\\u-10179\\'82\\'a0\\u-8704 {\\*\\x y}{\\field{\\*\\fldinst a}{\\fldrslt b}}\\bin2 xy\\par}"};
  const std::vector<std::string> tokens = {"{", "}", "\\", "\\'", "\\'8", "\\u", "\\u-", "\\uc9",
                                           "\\bin", "\\bin5 ", "\\*", "\\fonttbl", "\\colortbl",
                                           "\\f99999999999", "\\par", ";", "\x82", "\\'82"};
  // The fixed seed repeats the same damaged inputs on every run, so a failing iteration can be
  // reproduced.
  std::mt19937 rng(20261217);
  for (int i = 0; i < 4000; ++i) {
    // Each round starts from an undamaged seed, so damage does not pile up from one round to the
    // next.
    const std::string input = Mutate(seeds[i % seeds.size()], rng, tokens);
    RtfReadResult r = ReadRtf(input);
    if (r.document) {
      // Whatever was read writes out and reads back the same.
      RtfReadResult again = ReadRtf(WriteRtf(*r.document));
      ASSERT_TRUE(again.document) << again.error;
      // Plain texts are compared, not RTF bytes, because the writer need not spell a document the
      // way the damaged input did.
      EXPECT_EQ(again.document->PlainText(), r.document->PlainText());
    } else {
      EXPECT_FALSE(r.error.empty());
    }
  }
}

TEST(DocumentFuzz, MailDecoder) {
  const std::vector<std::string> seeds = {
      "From: A <a@b>\r\nSubject: =?ISO-2022-JP?B?GyRCJCIbKEI=?= =?utf-8?q?x=41?=\r\n"
      "Content-Type: text/plain; charset=iso-2022-jp\r\n\r\n\x1B$B$\"F|\x1B(I1\x1B(B\r\n",
      "Subject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
      "Content-Type: text/plain; charset=euc-jp\nContent-Transfer-Encoding: quoted-printable\n\n"
      "=A4=A2 soft=\n--b\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n--b--\n"};
  const std::vector<std::string> tokens = {"\x1B", "\x1B$B", "\x1B(I", "=", "=?", "?=", "?B?", "?Q?",
                                           "\n", "\r", "--b", "boundary=", "\"", ";", "\x8E",
                                           "Content-Type: multipart/mixed; boundary=b\n"};
  std::mt19937 rng(1217);
  for (int i = 0; i < 4000; ++i) {
    const std::string input = Mutate(seeds[i % seeds.size()], rng, tokens);
    MailTextResult r = MailToText(input, ".");
    EXPECT_TRUE(r.text.has_value() || !r.error.empty());
    // The decoders also get the whole damaged mail directly, so they run even when MailToText
    // refuses it. Their results are dropped; finishing cleanly is the test.
    DecodeIso2022Jp(input);
    DecodeQuotedPrintable(input, i % 2 == 0);
    DecodeHeaderValue(input);
    DecodeCharset(input, "euc-jp");
  }
}

}  // namespace
