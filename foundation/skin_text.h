// The texts of a skin's dialog templates that place its pictures: a
// button's "NAME x y" and the compact player's display "mode x y". A skin
// bundle is a file a user can replace, so these are read with care: a text
// that does not parse, or whose numbers do not fit, gives nothing.
#pragma once
#include <QPoint>
#include <optional>
#include <string>

namespace ctl {
// A button text "NAME x y": the bitmaps IDB_S_NAME_N, _P, _F, _G at (x, y).
struct NamedButton {
  std::string name;
  std::optional<QPoint> pos;  // missing when the numbers are not there
};
std::optional<NamedButton> ParseNamedButtonText(const std::string& text);
}  // namespace ctl

namespace skin {
// The display's template text "mode x y"; nothing when it does not parse
// or names no skin mode 1 to 3.
struct PanelPlace {
  int mode, x, y;
};
std::optional<PanelPlace> ParsePanelPlace(const std::string& text);
}  // namespace skin
