// Strings and bitmaps by number (and skin bitmaps by name) from the
// resource bundles beside the program.
//
// A bundle is "<program folder>/resources/<Language>/<Library>.rcc": a
// string table "strings.txt" (lines "id<TAB>text"; \n, \t and \\ escaped;
// lines starting with # are comments) and art "bitmaps/<id>.png" and
// "named/<name>.png". A ResourceModule is the search chain of one module
// (the main program, a library, the dictation program): its bundles in the
// order they were added, then their English versions. A missing entry is an
// empty string or a null image, never a failure.
#pragma once
#include <QByteArray>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace orv {

// Whether bytes hold a packed bundle whose every offset and length lies
// inside them (a damaged or foreign file is refused before Qt reads it).
bool IsSoundBundle(const QByteArray& bytes);


// The bitmap functions below are in resource_images.cpp (orv_platform_ui):
// a caller includes <QImage> and links that library.
class ResourceBundle {
 public:
  // The largest bundle file taken.
  static constexpr qint64 kMaxBundleBytes = 64 << 20;
  // Loads a packed bundle; null when the file is missing, damaged or larger
  // than kMaxBundleBytes.
  static std::shared_ptr<ResourceBundle> Load(const std::string& rccPath);
  // A bundle of strings only, made in memory (tests).
  static std::shared_ptr<ResourceBundle> FromStrings(std::map<int, std::string> strings);
  ~ResourceBundle();

  const std::string& path() const { return path_; }
  const std::string* FindString(int id) const;
  QImage Bitmap(int id) const;
  QImage NamedBitmap(const std::string& name) const;
  // The PNG file of a named bitmap as it is packed; empty when missing.
  QByteArray NamedPng(const std::string& name) const;

 private:
  ResourceBundle() = default;
  void Unregister();
  static void UnregisterAll();
  std::string path_;
  std::string root_;  // where the bundle is mapped in Qt's resource tree
  QByteArray bytes_;  // the bundle as registered; Qt reads it in place
  std::map<int, std::string> strings_;
};

// Reads a string table's text into the map (later lines win).
void ParseStringTable(const std::string& text, std::map<int, std::string>& out);

class ResourceModule {
 public:
  // Appends a bundle to the chain (null is ignored).
  void Add(std::shared_ptr<ResourceBundle> bundle);
  // Adds an English bundle searched after every other bundle.
  void AddFallback(std::shared_ptr<ResourceBundle> bundle);
  void Clear();
  bool empty() const { return bundles_.empty() && fallbacks_.empty(); }

  std::string String(int id) const;
  bool HasString(int id) const;
  QImage Bitmap(int id) const;
  QImage NamedBitmap(const std::string& name) const;
  QByteArray NamedPng(const std::string& name) const;

  // Loads "<programFolder>/resources/<language>/<library>.rcc" and, unless
  // the language is English or "Common" (the common library), the English
  // bundle as the fallback. False when
  // neither could be loaded.
  bool LoadLibrary(const std::string& programFolder, const std::string& language, const std::string& library);

 private:
  std::vector<std::shared_ptr<ResourceBundle>> bundles_;
  std::vector<std::shared_ptr<ResourceBundle>> fallbacks_;
};

// The module whose resources are current (the language library the program
// or library made current). Never null: an empty module until one is set.
ResourceModule& CurrentResources();
ResourceModule* SetCurrentResources(ResourceModule* module);

// A string of the current module.
std::string LoadStr(int id);

// Folder of the running program file, ending in "/".
std::string ProgramFileFolder();

// Tests: loads the English bundles of the main program as the current module.
void LoadTestResources();

}  // namespace orv
