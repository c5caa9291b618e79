/*
 * Checks how numbered strings become messages and how those reach a message box. A test first
 * chooses what the code under test will meet: a string table made current by ScopedStrings, or a
 * last system error. MessageBoxScript then records the boxes, so the test can compare their ids,
 * texts and types in the order they were shown.
 */
#include "foundation/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors/errors.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resources/resources.h"

namespace {

// Makes a string table the current resources for one test.
class ScopedStrings {
 public:
  // The table goes into module_ before the module becomes current. The destructor puts the
  // previous module back while module_ still exists, so no dangling pointer stays current.
  explicit ScopedStrings(std::map<int, std::string> strings) {
    module_.Add(orv::ResourceBundle::FromStrings(std::move(strings)));
    previous_ = orv::SetCurrentResources(&module_);
  }
  ~ScopedStrings() { orv::SetCurrentResources(previous_); }

 private:
  orv::ResourceModule module_;
  orv::ResourceModule* previous_;
};

}  // namespace

TEST(Messages, PathIsCutToTheLimitInString10211) {
  // Limits count bytes of UTF-8. In "/aé/b" with limit 3, the third byte is the first half of é,
  // so the cut moves back to "/a".
  struct Case { std::string limit; std::string path; std::string shown; } cases[] = {
      {"30", std::string(31, 'a'), std::string(30, 'a') + "..."},
      {"30", std::string(30, 'a'), std::string(30, 'a')},
      {"", std::string(51, 'b'), std::string(50, 'b') + "..."},   // missing: 50
      {"0", std::string(51, 'c'), std::string(50, 'c') + "..."},  // not positive: 50
      {"x", std::string(51, 'd'), std::string(50, 'd') + "..."},  // not a number: 50
      {"3", "/aé/b", "/a..."},                                    // never half a character
  };
  for (const auto& c : cases) {
    std::map<int, std::string> strings{{7000, "Cannot open %1."}};
    // An empty limit leaves 10211 out of the table altogether, which is the missing case.
    if (!c.limit.empty()) strings[10211] = c.limit;
    ScopedStrings scope(strings);
    std::string out;
    FormatMessageWithPath(out, 7000, c.path);
    EXPECT_EQ(out, "Cannot open " + c.shown + ".") << c.limit;
  }
}

TEST(Messages, BoxesShowTheirIdWithTheHandIcon) {
  ScopedStrings scope({{7000, "Cannot open %1."}, {10044, "Write-protected."}});
  orv::MessageBoxScript script;
  MessageBoxWithPath(7000, "/media/card/SD_VOICE");
  ShowErrorMessage(10044);
  ASSERT_EQ(script.shown().size(), 2u);
  EXPECT_EQ(script.shown()[0].id, 7000);
  EXPECT_EQ(script.shown()[0].text, "Cannot open /media/card/SD_VOICE.");
  EXPECT_EQ(script.shown()[0].type, MB_ICONHAND);
  EXPECT_EQ(script.shown()[1].text, "Write-protected.");
}

TEST(Messages, LastSystemErrorShowsTheProgramsMessageOrTheSystemText) {
  // An id of 0 marks an error without a message of its own, where the system's text is expected.
  struct Case { int error; int id; } cases[] = {{EROFS, 10044}, {EACCES, 10045}, {ENOSPC, 10040},
                                                {ENOMEDIUM, 10007}, {ENOENT, 0}};
  for (const auto& c : cases) {
    orv::MessageBoxScript script;
    orv::SetLastError(c.error);
    ShowErrorMessage(0);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].id, c.id);
    if (c.id) EXPECT_EQ(script.shown()[0].text, orv::LoadStr(c.id));
    else EXPECT_EQ(script.shown()[0].text, orv::SystemErrorText(ENOENT));
  }
  // The last error outlives the test, so it is cleared for the ones that follow.
  orv::SetLastError(0);
}
