#include "platform/resources/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <QFile>
#include <QResource>
#include <atomic>
#include <set>
#include <vector>

namespace orv {
namespace {
std::atomic<int> g_bundleCounter{0};
ResourceModule g_emptyModule;
// The bundles registered with Qt now. Bundles a module keeps to the end are
// taken out of Qt's registry at exit, before the registry itself goes: the
// exit handler is set after Qt made its registry, so it runs first. Never
// freed, as it is used at exit.
std::set<ResourceBundle*>* g_registered = nullptr;
std::atomic<ResourceModule*> g_current{&g_emptyModule};
}  // namespace

void ParseStringTable(const std::string& text, std::map<int, std::string>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab > 9) continue;
    int id = 0;
    bool digits = true;
    for (size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9') digits = false;
      else id = id * 10 + (line[i] - '0');
    }
    if (!digits) continue;
    std::string value;
    for (size_t i = tab + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char next = line[++i];
        value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      } else {
        value += line[i];
      }
    }
    out[id] = std::move(value);
  }
}

namespace {

// Qt's binary resource form: "qres", version, then the offsets of the node
// tree, the data and the names (big-endian); version 3 adds a flags word.
// A node is a name offset and flags, then either a child count and the
// first child's index (a folder) or a locale and a data offset (a file);
// from version 2 on a modification time follows. Qt trusts every number in
// it, so each is checked against the file before Qt sees it.
class BundleChecker {
 public:
  explicit BundleChecker(const QByteArray& bytes)
      : data_(reinterpret_cast<const uint8_t*>(bytes.constData())), size_(static_cast<uint64_t>(bytes.size())) {}

  bool Check() {
    if (size_ < 20 || std::memcmp(data_, "qres", 4) != 0) return false;
    const uint32_t version = U32(4);
    if (version < 1 || version > 3) return false;
    tree_ = U32(8);
    names_ = U32(16);
    dataStart_ = U32(12);
    const uint64_t header = version >= 3 ? 24 : 20;
    if (tree_ < header || names_ < header || dataStart_ < header || tree_ >= size_ || names_ >= size_ ||
        dataStart_ >= size_)
      return false;
    nodeSize_ = version >= 2 ? 22 : 14;
    const uint64_t nodes = (size_ - tree_) / nodeSize_;
    // Qt reads the root's children whatever its flags say: it must be a folder.
    if (nodes == 0 || !(U16(tree_ + 4) & 0x02)) return false;
    // Children always stand behind their folder, so walking the tree from
    // the root in index order visits each node once and cannot loop.
    std::vector<uint8_t> reached(nodes, 0);
    reached[0] = 1;
    for (uint64_t node = 0; node < nodes; ++node) {
      if (!reached[node]) continue;
      const uint64_t at = tree_ + node * nodeSize_;
      // The root's name is never read; every other one names an entry.
      if (!CheckName(U32(at), node != 0)) return false;
      // Our bundles are packed uncompressed: a compressed entry names the
      // size it expands to, which a damaged file can make any size at all.
      const uint16_t flags = U16(at + 4);
      if (flags & ~uint16_t{0x02}) return false;
      if (flags & 0x02) {
        const uint64_t count = U32(at + 6), first = U32(at + 10);
        if (count == 0) continue;
        if (first <= node || first >= nodes || count > nodes - first) return false;
        for (uint64_t child = first; child < first + count; ++child) reached[child] = 1;
      } else if (!CheckData(U32(at + 10))) {
        return false;
      }
    }
    return true;
  }

 private:
  uint32_t U32(uint64_t at) const {
    return uint32_t{data_[at]} << 24 | uint32_t{data_[at + 1]} << 16 | uint32_t{data_[at + 2]} << 8 | data_[at + 3];
  }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]); }
  bool Fits(uint64_t at, uint64_t length) const { return at <= size_ && length <= size_ - at; }

  // A name: its length in UTF-16 units, a hash, then the units. An entry's
  // name is one path element: not empty, "." or "..", and without "/" (a
  // listing would find a folder inside itself and never end).
  bool CheckName(uint64_t offset, bool entry) const {
    const uint64_t at = names_ + offset;
    if (!Fits(at, 6)) return false;
    const uint64_t length = U16(at);
    if (!Fits(at + 6, length * 2)) return false;
    if (!entry) return true;
    bool dots = true;
    for (uint64_t i = 0; i < length; ++i) {
      const uint16_t unit = U16(at + 6 + 2 * i);
      if (unit == '/') return false;
      dots = dots && unit == '.';
    }
    return length > 0 && !(dots && length <= 2);
  }
  // A file's data: its length, then the bytes.
  bool CheckData(uint64_t offset) const {
    const uint64_t at = dataStart_ + offset;
    return Fits(at, 4) && Fits(at + 4, U32(at));
  }

  const uint8_t* data_;
  uint64_t size_;
  uint64_t tree_ = 0, names_ = 0, dataStart_ = 0, nodeSize_ = 14;
};

}  // namespace

bool IsSoundBundle(const QByteArray& bytes) { return BundleChecker(bytes).Check(); }

std::shared_ptr<ResourceBundle> ResourceBundle::Load(const std::string& rccPath) {
  // Read once and checked in memory: what Qt registers is exactly what was
  // checked, whatever happens to the file afterwards.
  QFile file(QString::fromStdString(rccPath));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBundleBytes) return nullptr;
  QByteArray bytes = file.readAll();
  if (!IsSoundBundle(bytes)) return nullptr;
  // Qt's resource tree is one for the process, while a library loaded at
  // run time has its own copy of this code: the counter's address keeps the
  // roots of two modules apart.
  char module[32];
  std::snprintf(module, sizeof module, "%zx_", reinterpret_cast<size_t>(&g_bundleCounter));
  std::string root = "/orvbundle" + std::string(module) + std::to_string(++g_bundleCounter);
  if (!QResource::registerResource(reinterpret_cast<const uchar*>(bytes.constData()), QString::fromStdString(root)))
    return nullptr;
  std::shared_ptr<ResourceBundle> bundle(new ResourceBundle);
  bundle->path_ = rccPath;
  bundle->root_ = root;
  bundle->bytes_ = std::move(bytes);
  if (!g_registered) {
    g_registered = new std::set<ResourceBundle*>;
    std::atexit(&ResourceBundle::UnregisterAll);
  }
  g_registered->insert(bundle.get());
  QFile strings(QString::fromStdString(":" + root + "/strings.txt"));
  if (strings.open(QIODevice::ReadOnly)) ParseStringTable(strings.readAll().toStdString(), bundle->strings_);
  return bundle;
}

std::shared_ptr<ResourceBundle> ResourceBundle::FromStrings(std::map<int, std::string> strings) {
  std::shared_ptr<ResourceBundle> bundle(new ResourceBundle);
  bundle->strings_ = std::move(strings);
  return bundle;
}

void ResourceBundle::UnregisterAll() {
  if (!g_registered) return;
  for (ResourceBundle* bundle : *g_registered) bundle->Unregister();
  g_registered->clear();
}

void ResourceBundle::Unregister() {
  if (root_.empty()) return;
  QResource::unregisterResource(reinterpret_cast<const uchar*>(bytes_.constData()), QString::fromStdString(root_));
  root_.clear();
}

QByteArray ResourceBundle::NamedPng(const std::string& name) const {
  if (root_.empty() || name.find('/') != std::string::npos) return {};
  QFile file(QString::fromStdString(":" + root_ + "/named/" + name + ".png"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ResourceModule::NamedPng(const std::string& name) const {
  for (const auto* list : {&bundles_, &fallbacks_})
    for (const auto& b : *list)
      if (QByteArray png = b->NamedPng(name); !png.isEmpty()) return png;
  return {};
}

ResourceBundle::~ResourceBundle() {
  Unregister();
  if (g_registered) g_registered->erase(this);
}

const std::string* ResourceBundle::FindString(int id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : &it->second;
}

void ResourceModule::Add(std::shared_ptr<ResourceBundle> bundle) {
  if (bundle) bundles_.push_back(std::move(bundle));
}

void ResourceModule::AddFallback(std::shared_ptr<ResourceBundle> bundle) {
  if (bundle) fallbacks_.push_back(std::move(bundle));
}

void ResourceModule::Clear() {
  bundles_.clear();
  fallbacks_.clear();
}

bool ResourceModule::HasString(int id) const {
  for (const auto* list : {&bundles_, &fallbacks_})
    for (const auto& b : *list)
      if (b->FindString(id)) return true;
  return false;
}

std::string ResourceModule::String(int id) const {
  for (const auto* list : {&bundles_, &fallbacks_})
    for (const auto& b : *list)
      if (const std::string* s = b->FindString(id)) return *s;
  return {};
}

bool ResourceModule::LoadLibrary(const std::string& programFolder, const std::string& language,
                                 const std::string& library) {
  auto path = [&](const std::string& lang) { return programFolder + "resources/" + lang + "/" + library + ".rcc"; };
  auto bundle = ResourceBundle::Load(path(language));
  bool loaded = bundle != nullptr;
  Add(bundle);
  if (language != "English" && language != "Common") {
    auto english = ResourceBundle::Load(path("English"));
    loaded = loaded || english != nullptr;
    AddFallback(english);
  }
  return loaded;
}

ResourceModule& CurrentResources() { return *g_current.load(); }

ResourceModule* SetCurrentResources(ResourceModule* module) {
  ResourceModule* previous = g_current.exchange(module ? module : &g_emptyModule);
  return previous == &g_emptyModule ? nullptr : previous;
}

std::string LoadStr(int id) { return CurrentResources().String(id); }

std::string ProgramFileFolder() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

void LoadTestResources() {
  // Never destroyed: at exit Qt's resource registry may already be gone
  // when a static module would unregister its bundles from it.
  static ResourceModule& module = *new ResourceModule;
  module.Clear();
  std::string folder = ProgramFileFolder();
  for (const char* library : {"Orv1RES", "Orv1LOC"}) module.LoadLibrary(folder, "English", library);
  module.LoadLibrary(folder, "Common", "Orv1CMN");
  SetCurrentResources(&module);
}

}  // namespace orv
