// Documents of the speech dialog's document list: which dropped files are
// taken, the row texts, and the work copy each document is spoken from
// (text copied, mails decoded into labelled text, word-processor documents
// converted into RTF by the installed converter). A document's path is
// the file system's bytes, whatever their encoding.
#pragma once
#include <QString>
#include <cstdint>
#include <string>

namespace talvex {

enum class DocumentKind { None, Word, Text, Mail };

// By the extension (".doc", ".txt", ".eml", any case).
DocumentKind KindOfDocument(const std::string& path);
// Whether the first 1024 bytes hold more than one control byte in 32 (tab,
// line ends, form feed, bell, backspace, shift, end-of-file and escape do
// not count). A file that cannot be read is not binary.
bool IsBinaryFile(const std::string& path);
// A mail whose first 1024 bytes name an HTML body and no MIME boundary.
bool IsHtmlOnlyMail(const std::string& path);
// Text and mail files that are not binary (and mails not HTML-only), and
// ".doc" files.
bool IsAcceptedFile(const std::string& path);
// The largest text file or mail the list takes (16 MiB): its work copy is
// made, spoken and sent to the text pad whole, in memory.
constexpr int64_t kDocumentLimit = int64_t{16} * 1024 * 1024;
// A text file or mail larger than kDocumentLimit (word-processor documents
// go through the converter and are not measured here).
bool IsTooLargeDocument(const std::string& path);
// The size column: kilobytes rounded up, "%3d", "%3d,%03d" or
// "%d,%03d,%03d", then " KB".
QString FormatSizeKb(uint64_t bytes);
// The work copy of document n below the work folder: "Orvatell/Speech<n>.txt"
// (".rtf" for word-processor documents); its path in the work folder.
QString WorkCopyName(int n, DocumentKind kind);
QString WorkCopyPath(const QString& workFolder, int n, DocumentKind kind);

struct ImportResult {
  bool ok = false;
  QString message;  // why not, for the user
};
// Makes the work copy `name` (relative) of a document below the open folder
// `folder` (the work folder's handle): the folders on the way are entered
// from the handle as the entries they are, never through a link, and the
// copy is a new file. languageName picks the mail labels' separator.
ImportResult ImportDocument(const std::string& source, int folder, const QString& name, const QString& languageName);

}  // namespace talvex
