/*
 * Runs the number functions under a locale with a decimal point and one with a decimal comma and
 * expects the same answers from both. Three tests walk their cases inside a loop over the locales,
 * with a trace that names the one in use. The last test looks at the C library's own reading and
 * writing before, during and after a scoped switch of the thread's numeric locale. A locale whose
 * ok() is false ends the test at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/numbers/c_numbers.h"
#include "platform/testsupport/test_support.h"

using namespace orv;

namespace {

// Every case is read under the C locale and under one whose decimal mark
// is a comma: the answers are the same.
const char* const kLocales[] = {"C", "de_DE.UTF-8"};

}  // namespace

TEST(CNumbers, WholeTextsReadTheSameUnderEveryLocale) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    // Empty means the text must be refused, which is not the same as 0: "1e-999" is accepted and
    // underflows to 0.
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5},      {"0.5", 0.5},     {"-2.25", -2.25}, {"+7", 7},       {"1e3", 1000},
      {"2.5E-1", 0.25},  {".5", 0.5},      {"3.", 3},        {"1e999", inf},  {"-1e999", -inf},
      {"1e-999", 0},     {"1,5", {}},      {"", {}},         {" 1", {}},      {"1 ", {}},
      {"x", {}},         {"1.5x", {}},     {"+-1", {}},      {"++1", {}},     {"-", {}},
  };
  for (const char* name : kLocales) {
    test::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": \"" + c.text + "\"");
      EXPECT_EQ(ParseCNumber(c.text), c.value);
    }
    // NaN is unequal to itself, so it cannot stand in the table, where EXPECT_EQ would fail on the
    // right answer.
    const std::optional<double> nan = ParseCNumber("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
  }
}

TEST(CNumbers, LeadingNumbersReadAsAtofInTheCLocale) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5}, {"  1.5 s", 1.5}, {"\t-0.75;", -0.75}, {"+2.5", 2.5}, {"1,5", 1},
      {"", 0},      {"abc", 0},       {"12abc", 12},       {".25", 0.25}, {"1e2x", 100},
  };
  for (const char* name : kLocales) {
    test::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": \"" + c.text + "\"");
      EXPECT_EQ(LeadingCNumber(c.text), c.value);
    }
  }
}

TEST(CNumbers, WrittenNumbersUseAPointAndReadBack) {
  for (const char* name : kLocales) {
    test::ScopedLocale locale(name);
    ASSERT_TRUE(locale.ok());
    SCOPED_TRACE(name);
    EXPECT_EQ(FormatCNumber(1.5), "1.5");
    EXPECT_EQ(FormatCNumber(0.1), "0.1");
    EXPECT_EQ(FormatCNumber(-3.0), "-3");
    EXPECT_EQ(FormatCNumber(1.5, 2), "1.50");
    EXPECT_EQ(FormatCNumber(2.0 / 3, 3), "0.667");
    // Equality is exact on purpose: the written text has to give back the very same double, even
    // for 1.0 / 3, which has no finite decimal form.
    for (double v : {0.1, 1.0 / 3, 1e-7, 123456.789, -2.5e300}) EXPECT_EQ(ParseCNumber(FormatCNumber(v)), v);
  }
}

TEST(CNumbers, TheCLibraryReadsPointsWhileTheScopedLocaleLives) {
  test::ScopedLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(locale.ok());
  float read = 0;
  // The count is 1 even here, as "0" converts before the point stops the scan; only the value
  // shows the misreading.
  ASSERT_EQ(std::sscanf("0.5", "%f", &read), 1);
  EXPECT_EQ(read, 0.0f) << "the user's locale stops at the point";
  {
    ScopedCNumericLocale c;
    ASSERT_EQ(std::sscanf("0.5", "%f", &read), 1);
    EXPECT_EQ(read, 0.5f);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2.5");
  }
  ASSERT_EQ(std::sscanf("2.5", "%f", &read), 1);
  EXPECT_EQ(read, 2.0f) << "the thread is back in the user's locale";
}
