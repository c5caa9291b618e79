/*
 * Sorts documents by extension and a look at their first bytes, and turns one into a work copy.
 * The checks share no state and open the file anew. ImportDocument repeats only the kind test,
 * then gets the bytes from the converter or a bounded read, decodes mails, and writes last, so an
 * earlier failure leaves no new copy.
 */
#include "speech/document_import.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "foundation/file_names.h"
#include "foundation/mail_text.h"
#include "platform/files/files.h"
#include "tools/converter.h"

namespace talvex {

namespace {

QByteArray Head(const std::string& path, qint64 size = 1024) {
  QFile f;
  if (!orv::OpenForReading(f, path)) return {};
  return f.read(size);
}

// The work copy is always a new file: a link found at its name is replaced,
// never written through.
bool WriteAll(int folder, const QString& name, const QByteArray& data) {
  const std::string relative = QFile::encodeName(name).toStdString();
  std::string parent, leaf;
  // A name ending in "/" names no file.
  if (relative.empty() || relative.back() == '/' || !orv::files::SplitLast(relative, &parent, &leaf)) return false;
  const orv::files::Fd where = orv::files::OpenFolderBelow(folder, parent, true);
  return where && orv::files::WriteNewFileAt(where.get(), leaf, data.toStdString());
}

}  // namespace

DocumentKind KindOfDocument(const std::string& path) {
  // Compares the last four bytes, dot included, so "a.docx" ends in "docx" and is no document; a
  // shorter path is compared whole.
  const QString suffix = orv::ShownName(path.size() < 4 ? path : path.substr(path.size() - 4)).toUpper();
  if (suffix == ".DOC") return DocumentKind::Word;
  if (suffix == ".TXT") return DocumentKind::Text;
  if (suffix == ".EML") return DocumentKind::Mail;
  return DocumentKind::None;
}

bool IsBinaryFile(const std::string& path) {
  const QByteArray head = Head(path);
  int count = 0;
  for (char ch : head) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the first test below,
    // counting accented or Japanese text as control bytes.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x06 || c == 0x0B || (c >= 0x10 && c <= 0x19) || (c >= 0x1C && c <= 0x1F)) ++count;
  }
  // In a full head of 1024 bytes, 32 control bytes still pass (1024 > 1024 is false) and 33 do
  // not. An empty head gives 0 > 0, so an empty file is not binary either.
  return count * 32 > head.size();
}

bool IsHtmlOnlyMail(const std::string& path) {
  QFile f;
  // An unreadable mail is thus refused by IsAcceptedFile, whereas an unreadable text file passes
  // there and fails in ImportDocument with a message.
  if (!orv::OpenForReading(f, path)) return true;
  const QByteArray head = f.read(1023);
  return head.contains("Content-Type: text/html") && !head.contains("------=");
}

bool IsAcceptedFile(const std::string& path) {
  switch (KindOfDocument(path)) {
    case DocumentKind::Word: return true;
    case DocumentKind::Text: return !IsBinaryFile(path);
    case DocumentKind::Mail: return !IsBinaryFile(path) && !IsHtmlOnlyMail(path);
    default: return false;
  }
}

bool IsTooLargeDocument(const std::string& path) {
  const DocumentKind kind = KindOfDocument(path);
  struct stat st {};
  // A file whose size cannot be found is not reported as too large; ImportDocument checks the
  // limit again while reading.
  return (kind == DocumentKind::Text || kind == DocumentKind::Mail) && ::stat(path.c_str(), &st) == 0 &&
         st.st_size > kDocumentLimit;
}

QString FormatSizeKb(uint64_t bytes) {
  // Adding 1023 rounds up: 1 and 1024 bytes give 1 KB, 1025 give 2, and 0 stays 0.
  const uint64_t kb = (bytes + 1023) / 1024;
  if (kb < 1000) return QString::asprintf("%3d KB", static_cast<int>(kb));
  if (kb < 1000000)
    return QString::asprintf("%3d,%03d KB", static_cast<int>(kb / 1000), static_cast<int>(kb % 1000));
  // Splits into groups of three digits: 1234567 gives 1, 234 and 567. The lower groups are
  // zero-padded, so 1000005 reads "1,000,005 KB".
  return QString::asprintf("%d,%03d,%03d KB", static_cast<int>(kb / 1000000), static_cast<int>(kb / 1000 % 1000),
                           static_cast<int>(kb % 1000));
}

QString WorkCopyName(int n, DocumentKind kind) {
  return QString("Orvatell/Speech%1.%2").arg(n).arg(kind == DocumentKind::Word ? "rtf" : "txt");
}

QString WorkCopyPath(const QString& workFolder, int n, DocumentKind kind) {
  return QDir(workFolder).filePath(WorkCopyName(n, kind));
}

ImportResult ImportDocument(const std::string& sourcePath, int folder, const QString& name, const QString& languageName) {
  const QString source = orv::ShownName(sourcePath);
  ImportResult result;
  const DocumentKind kind = KindOfDocument(sourcePath);
  QByteArray data;
  if (kind == DocumentKind::Word) {
    const converter::Result r = converter::ConvertToData(sourcePath, converter::TargetFormat::Rtf, &data);
    if (!r.ok) {
      result.message = r.message;
      return result;
    }
  } else {
    QFile in;
    if (!orv::OpenForReading(in, sourcePath)) {
      result.message = QString("%1 cannot be read.").arg(source);
      return result;
    }
    // Read no further than the limit: a file that grew past it since it
    // was dropped is not taken into memory whole.
    data = in.read(kDocumentLimit + 1);
    if (data.size() > kDocumentLimit) {
      result.message = QString("%1 is larger than 16 MB.").arg(source);
      return result;
    }
  }
  if (kind == DocumentKind::Mail) {
    const MailTextResult mail = MailToText(data.toStdString(), MailLabelSeparator(languageName.toStdString()));
    if (!mail.text) {
      result.message = QString("%1: %2").arg(source, QString::fromStdString(mail.error));
      return result;
    }
    data = QByteArray::fromStdString(*mail.text);
  }
  if (!WriteAll(folder, name, data)) {
    result.message = QString("%1 could not be written.").arg(name);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace talvex
