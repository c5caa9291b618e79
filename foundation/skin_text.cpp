#include "foundation/skin_text.h"

#include <sstream>

namespace ctl {

std::optional<NamedButton> ParseNamedButtonText(const std::string& text) {
  std::istringstream in(text);
  NamedButton result;
  if (!(in >> result.name)) return std::nullopt;
  int x = 0, y = 0;
  if (in >> x >> y) result.pos = QPoint(x, y);
  return result;
}

}  // namespace ctl

namespace skin {

std::optional<PanelPlace> ParsePanelPlace(const std::string& text) {
  // Read as streams read numbers: one out of an int's range fails, where
  // scanf's would be undefined.
  std::istringstream in(text);
  PanelPlace place{};
  if (!(in >> place.mode >> place.x >> place.y)) return std::nullopt;
  if (place.mode < 1 || place.mode > 3) return std::nullopt;
  return place;
}

}  // namespace skin
