// What the services' tests share: a tiny card with recordings written by
// the media's own code, and a progress window that cancels on cue.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "foundation/filetree.h"

namespace svctest {

// Makes root a card whose folder 1 holds one ADPCM2 recording per title
// (index entries through the media code, audio as plain bytes).
void WriteCard(const std::string& root, const std::vector<std::string>& titles);
// The titles of the recordings of a card's folder 1, in order.
std::vector<std::string> CardTitles(const std::string& root);

// Progress windows made while it lives answer Cancel at the given check.
class CancellingProgress {
 public:
  explicit CancellingProgress(int cancelAt);
  ~CancellingProgress();
  int cancelAt;
  int checks = 0;
};

}  // namespace svctest
