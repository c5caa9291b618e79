// The rules for the names the user gives new folders: the name of a PC
// folder (a path component, so it may not lead anywhere else) and the title
// and reading of a card folder (stored in the order file's 32-byte fields).
#pragma once
#include <string>

namespace folder_names {

constexpr int kMsgNameEmpty = 10210;
constexpr int kMsgFolderExists = 10036;
constexpr int kMsgCannotCreate = 10020;
constexpr int kMsgDoubleByteTitle = 10038;
constexpr int kMsgTitleNotSingleByte = 12412;
constexpr int kMsgNameTooLong = 10731;
constexpr int kMsgBadCharacters = 10732;
// Stored bytes of a card folder's title or reading.
constexpr size_t kCardNameBytes = 32;
// Characters an edit of a card folder name takes.
constexpr int kCardNameChars = 32;

// 0 when the name can be a PC folder's name, else the message: separators,
// "." and "..", control characters and what the card's file system cannot
// hold (\ / : * ? " < > |) are refused (kMsgBadCharacters), and so is a name
// of more than 255 bytes (kMsgNameTooLong). An empty name answers kMsgNameEmpty.
int CheckPcFolderName(const std::string& name);
// 0 when the text can be a card folder's title or reading: no control
// characters, and no more than 32 bytes in the card's code page.
int CheckCardFolderName(const std::string& text);

// The first name "<base>", "<base> (2)", "<base> (3)", ... (below 1000)
// that does not exist in the parent folder; the last one tried when all do.
std::string ProposePcFolderName(const std::string& parent, const std::string& base);
// parent/name with one separator between them.
std::string JoinPath(const std::string& parent, const std::string& name);

}  // namespace folder_names
