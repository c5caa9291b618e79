// The program's art is there, in the sizes the controls draw it.
#include <gtest/gtest.h>

#include "foundation/controls/skin.h"
#include "foundation/controls/skinbutton.h"
#include "foundation/controls/tests/test_host.h"
#include "platform/resources/resources.h"

// Each row pairs a group of bitmap ids with the one size that all of them must have. A null QImage
// measures 0 x 0, so it fails the size check as well, and the id printed with a failure tells
// which bitmap of the group is wrong.
TEST(Art, BitmapsHaveTheSizesTheControlsDrawThemIn) {
  ScopedSkinResources skin;
  struct Case {
    std::vector<int> ids;
    QSize size;
  } cases[] = {
      {{3029, 3035}, {128, 5}},
      {{3031, 3033}, {5, 128}},
      {{3030, 3032, 3034}, {5, 5}},
      {{609, 2566, 2567, 2568, 2569}, {12, 12}},
      {{3036}, {3, 7}},
      {{3037}, {128, 7}},
      {{3038}, {5, 7}},
      {{3039}, {5, 128}},
      {{3040}, {5, 3}},
      {{3193}, {4, 128}},
      {{3194}, {4, 4}},
      {{3195}, {128, 4}},
      {{2151, 2152, 2153, 2154}, {32, 32}},
      {{60, 59, 3289}, {16, 16}},
      {{3019, 3021}, {16, 30}},
      {{3020}, {128, 30}},
      {{3024, 3025}, {4, 9}},
  };
  for (const auto& c : cases)
    for (int id : c.ids) EXPECT_EQ(ctl::BitmapImage(id).size(), c.size) << id;
  // Every button of the message box and the notices, in the layout size.
  for (int base : {1135, 2010, 2955, 2960, 2035, 2069, 2050}) {
    // A base id stands for four faces: 1135 gives 1136 to 1139. The button's own mapping supplies
    // the ids, so the check covers the bitmaps it would really use.
    ctl::ButtonBitmapIds ids = ctl::BitmapIdsForControl(base, true);
    for (int id : {ids.normal, ids.pressed, ids.focus, ids.disabled})
      EXPECT_EQ(ctl::BitmapImage(id).size(), QSize(82, 26)) << id;
  }
  // The grips are checked for presence alone, as they do not share the 82 x 26 button size.
  for (int base : {2570, 2575}) {
    ctl::ButtonBitmapIds ids = ctl::BitmapIdsForControl(base, true);
    for (int id : {ids.normal, ids.pressed, ids.focus, ids.disabled}) EXPECT_FALSE(ctl::BitmapImage(id).isNull()) << id;
  }
}

TEST(Art, SliderThumbsShareTheirMaskAndTracksAreThere) {
  ScopedSkinResources skin;
  QSize mask = ctl::BitmapImage(3049).size();
  // This has to stop the test: against an empty mask, missing thumbs would compare equal and pass.
  ASSERT_FALSE(mask.isEmpty());
  for (int id : {2411, 2412, 2413, 2414, 3045, 3046, 3047, 3048}) EXPECT_EQ(ctl::BitmapImage(id).size(), mask) << id;
  for (int id : {2217, 2218, 2415, 2416, 4004, 4006, 12153, 12154, 5269, 5270}) {
    QImage track = ctl::BitmapImage(id);
    EXPECT_FALSE(track.isNull()) << id;
    // A track lower than the thumb would leave no room to draw the thumb whole.
    EXPECT_GE(track.height(), mask.height()) << id;
  }
  EXPECT_EQ(ctl::BitmapImage(2217).size(), ctl::BitmapImage(2218).size());
}

TEST(Art, SkinArtByName) {
  {
    // The program loads one skin at a time: the cellular skin's frames
    // match its own body.
    orv::ResourceModule cellular;
    cellular.LoadLibrary(orv::ProgramFileFolder(), "Common", "Halvorine_Cellular.hvs");
    // The previous module is put back before cellular goes out of scope, or the current resources
    // would point at a destroyed object. The checks in between are EXPECTs, because a failing
    // ASSERT would return before the restore.
    orv::ResourceModule* previous = orv::SetCurrentResources(&cellular);
    QSize back = ctl::NamedBitmapImage("IDB_S_BACK").size();
    // Without this check, five missing frames would equal a missing background and pass.
    EXPECT_FALSE(back.isEmpty());
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(ctl::NamedBitmapImage("IDB_S_ANIME" + std::to_string(i)).size(), back) << i;
    orv::SetCurrentResources(previous);
  }
  ScopedSkinResources skin;
  // Eleven names with four faces each make 44 bitmaps; PLAY stands for IDB_S_PLAY_N, _P, _F and
  // _G.
  for (const char* button : {"PLAY", "STOP", "PAUSE", "FF", "REW", "PREV", "NEXT", "MUTE", "VOLDOWN", "VOLUP", "EXIT"})
    for (const std::string& name : ctl::NamedBitmapNames(button))
      EXPECT_FALSE(ctl::NamedBitmapImage(name).isNull()) << name;
}

TEST(Art, TextsOfTheDialogs) {
  // Every text the dialogs of the library take from the string tables.
  for (int id : {10194, 11314, 13663}) EXPECT_FALSE(ctl::String(id).isEmpty()) << id;
  // The first entry spells out std::pair so that the element type of the braced list can be
  // deduced; the entries after it rely on that.
  for (auto [tmpl, item] : {std::pair{3192, 0},
                            {3192, 3264},
                            {3192, 3265},
                            {3192, 3266},
                            {117, 11},
                            {118, 11},
                            {3112, 11},
                            {3113, 11},
                            {5085, 11},
                            {5085, 12},
                            {5085, 13}})
    EXPECT_FALSE(ctl::DialogText(tmpl, item).isEmpty()) << tmpl << " " << item;
}
