// Error boxes by string id, and paths put into messages without letting a
// long path blow up the box.
#pragma once
#include <string>
#include <vector>

// An error box (hand icon) of string id; with id 0, the message for the
// thread's last system error (see platform/errors).
int ShowErrorMessage(int id);
// The text of string id with %1 replaced by the path, cut to the length in
// string 10211 (50 when missing or not positive) followed by "...". A cut
// never splits a character.
void FormatMessageWithPath(std::string& out, int id, const std::string& path);
int MessageBoxWithPath(int id, const std::string& path);
// A box of string id whose %1 becomes the names, one a line (at most ten,
// then "..."), so a long list never blows up the box.
int MessageBoxWithList(int id, const std::vector<std::string>& names, unsigned type);
