#include "platform/resources/resources.h"

#include <cstdio>

#include <unistd.h>

#include <QFile>
#include <QResource>
#include <atomic>

namespace orv {
namespace {
std::atomic<int> g_bundleCounter{0};
ResourceModule g_emptyModule;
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

std::shared_ptr<ResourceBundle> ResourceBundle::Load(const std::string& rccPath) {
  // Qt's resource tree is one for the process, while a library loaded at
  // run time has its own copy of this code: the counter's address keeps the
  // roots of two modules apart.
  char module[32];
  std::snprintf(module, sizeof module, "%zx_", reinterpret_cast<size_t>(&g_bundleCounter));
  std::string root = "/orvbundle" + std::string(module) + std::to_string(++g_bundleCounter);
  if (!QResource::registerResource(QString::fromStdString(rccPath), root.c_str())) return nullptr;
  std::shared_ptr<ResourceBundle> bundle(new ResourceBundle);
  bundle->path_ = rccPath;
  bundle->root_ = root;
  QFile strings(QString::fromStdString(":" + root + "/strings.txt"));
  if (strings.open(QIODevice::ReadOnly)) ParseStringTable(strings.readAll().toStdString(), bundle->strings_);
  return bundle;
}

std::shared_ptr<ResourceBundle> ResourceBundle::FromStrings(std::map<int, std::string> strings) {
  std::shared_ptr<ResourceBundle> bundle(new ResourceBundle);
  bundle->strings_ = std::move(strings);
  return bundle;
}

ResourceBundle::~ResourceBundle() {
  if (!root_.empty()) QResource::unregisterResource(QString::fromStdString(path_), root_.c_str());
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
