// The pure rules of the panes: cell texts, sort comparisons, column
// profile strings, menu states, the drag block, the displays' texts.
#include <gtest/gtest.h>

#include <numeric>

#include "media/card/voice_info.h"
#include "panes/drive_combo.h"
#include "panes/folder_list.h"
#include "panes/info_bar.h"
#include "panes/list_columns.h"
#include "panes/time_display.h"
#include "panes/voice_list.h"
#include "panes/voice_list_format.h"

using namespace panes;

// Lengths drop the part below a second, so 61999 ms counts as 61 seconds. Hours are not held to
// two digits: 362439000 ms is 100 h 40 min 39 s.
TEST(CellTexts, LengthsSizesAndModes) {
  struct {
    int ms;
    const char* text;
  } lengths[] = {{0, "<00:00:01"}, {999, "<00:00:01"}, {1000, "00:00:01"}, {61999, "00:01:01"}, {3600000, "01:00:00"},
                 {362439000, "100:40:39"}};
  for (auto c : lengths) EXPECT_EQ(FormatLength(c.ms), c.text) << c.ms;

  // Bytes round up to whole KB: 1025 bytes need 2 KB, and 1024000001 is one byte past 1,000,000
  // KB. There are at most two commas, so the largest case keeps 5368 in its leading group. The
  // padding blanks are part of the text.
  struct {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "  0 KB"},          {1, "  1 KB"},       {1024, "  1 KB"},
               {1025, "  2 KB"},       {1022976, "999 KB"}, {1048576, "  1,024 KB"},
               {1024000001, "1,000,001 KB"}, {int64_t(5) << 40, "5368,709,120 KB"}};
  for (auto c : sizes) EXPECT_EQ(FormatSizeKB(c.bytes), c.text) << c.bytes;

  EXPECT_EQ(FormatMode(0), "HQ");
  EXPECT_EQ(FormatMode(1), "SP");
  EXPECT_EQ(FormatMode(2), "LP");
  EXPECT_EQ(FormatMode(3), "FQ");
  EXPECT_EQ(FormatMode(9), "LP");
}

// The last argument picks the layout: 2 puts the year first, 1 and 3 the day. A year of 0 yields a
// dash even when month, day and time are filled.
TEST(CellTexts, DatesFollowTheInterfaceLanguage) {
  EXPECT_EQ(FormatDate(2024, 5, 7, 9, 3, 2), "2024/05/07 09:03");
  EXPECT_EQ(FormatDate(2024, 5, 7, 9, 3, 1), "07/05/2024 09:03");
  EXPECT_EQ(FormatDate(2024, 5, 7, 9, 3, 3), "07/05/2024 09:03");
  EXPECT_EQ(FormatDate(0, 5, 7, 9, 3, 1), "-");
  EXPECT_EQ(FormatDate(0, 0, 0, 0, 0, 2), "-");
}

TEST(CellTexts, CodecNamesAndTheirLetters) {
  // With list 3 and staged 0 some kinds turn to lower case and take icons 4 to 6. ADPCM1, the
  // recorder kind of STRC and UNKNOWN keep their capitals and usual icon even there.
  struct {
    int kind, list, staged;
    const char* name;
    int icon;
  } cases[] = {
      {kCodecAdpcm2, 0, 0, "ADPCM2", 0}, {kCodecAdpcm1, 0, 0, "ADPCM1", 0}, {kCodecG726, 0, 0, "G.726", 1},
      {kCodecTrc, 0, 0, "TRC", 2},       {kCodecTrcRecorder, 1, 0, "TRC", 2}, {kCodecStrc, 0, 0, "STRC", 2},
      {kCodecUnknown, 0, 0, "UNKNOWN", 3},
      // The CD pane: card recordings not yet staged are in lower case.
      {kCodecAdpcm2, 3, 0, "adpcm2", 4}, {kCodecG726, 3, 0, "g.726", 5}, {kCodecTrc, 3, 0, "trc", 6},
      {kCodecStrc, 3, 0, "strc", 6},     {kCodecAdpcm2, 3, 1, "ADPCM2", 0}, {kCodecAdpcm1, 3, 0, "ADPCM1", 0},
      {kCodecStrcRecorder, 3, 0, "STRC", 2}, {kCodecUnknown, 3, 0, "UNKNOWN", 3},
  };
  // The icon is looked up from the name just produced, not from the codec kind, so letter case
  // carries meaning: ADPCM2 gives icon 0, adpcm2 gives 4. A spelling changed in CodecDisplayName
  // must be matched in CodecIconIndex.
  for (auto c : cases) {
    QString name = CodecDisplayName(c.kind, c.list, c.staged);
    EXPECT_EQ(name, c.name) << c.kind << " " << c.list;
    EXPECT_EQ(CodecIconIndex(name), c.icon) << c.name;
  }
}

TEST(CellTexts, RowTextsOfARecord) {
  CVoiceInfo info;
  info.m_nCodecKind = kCodecStrc;
  info.m_nMode = kModeFQ;
  info.m_nLength = 65000;
  info.m_nChainBytes = 2048;
  info.m_strTitle = "Meeting";
  info.m_strTitle2 = "Part two";
  info.m_strReading = "mi-tingu";
  info.m_bProtected = 1;
  info.m_nYear = 2023, info.m_nMonth = 12, info.m_nDay = 31, info.m_nHour = 23, info.m_nMinute = 59;
  // The last argument is the placeholder for a missing title. Here it lands in the folder title
  // cell; once the record's own title is cleared below, it fills the title cell too.
  auto t = RowTexts(info, 0, 1, 1, 0, "(none)");
  EXPECT_EQ(t[kColNumber], "");
  EXPECT_EQ(t[kColStereo], "S");
  EXPECT_EQ(t[kColCodec], "STRC");
  EXPECT_EQ(t[kColTitle], "Meeting");
  EXPECT_EQ(t[kColLength], "00:01:05");
  EXPECT_EQ(t[kColDate], "31/12/2023 23:59");
  EXPECT_EQ(t[kColLock], "LOCK");
  EXPECT_EQ(t[kColSize], "  2 KB");
  EXPECT_EQ(t[kColMode], "FQ");
  EXPECT_EQ(t[kColFolderTitle], "(none)");
  // Title mode 1 shows the second part, Kana Mode off the reading.
  EXPECT_EQ(RowTexts(info, 0, 1, 1, 1, "-")[kColTitle], "Part two");
  EXPECT_EQ(RowTexts(info, 0, 2, 0, 0, "-")[kColTitle], "mi-tingu");
  info.m_strTitle.clear();
  EXPECT_EQ(RowTexts(info, 0, 1, 1, 0, "(none)")[kColTitle], "(none)");
}

TEST(SortRules, OutOfOrderByColumn) {
  // IsOutOfOrder tells whether a pair standing as a, b must be swapped. It needs the language to
  // read dates: 01/02/2024 in language 1 is 1 February and comes after 31 January, though its text
  // is smaller. Lengths compare as text, which puts <00:00:01 after 00:10:00 because < sorts
  // behind the digits.
  struct {
    int column;
    const char* a;
    const char* b;
    int language;
    bool ascendingSwap;  // a after b when sorting ascending
  } cases[] = {
      // Sizes compare as numbers, commas and blanks aside.
      {kColSize, "  1,024 KB", "999 KB", 1, true},
      {kColSize, "999 KB", "  1,024 KB", 1, false},
      {kColSize, "  5 KB", "  5 KB", 1, false},
      // Locked rows come first ascending.
      {kColLock, "", "LOCK", 1, true},
      {kColLock, "LOCK", "", 1, false},
      // Modes: HQ < FQ < SP < LP.
      {kColMode, "SP", "FQ", 1, true},
      {kColMode, "LP", "HQ", 1, true},
      {kColMode, "HQ", "FQ", 1, false},
      {kColMode, "", "HQ", 1, false},
      // Dates by time, not by the day written first.
      {kColDate, "01/02/2024 10:00", "31/01/2024 10:00", 1, true},
      {kColDate, "31/12/2023 10:00", "01/01/2024 09:00", 1, false},
      {kColDate, "01/01/2024 10:00", "01/01/2024 09:59", 1, true},
      {kColDate, "-", "01/01/2024 09:59", 1, false},
      {kColDate, "01/01/2024 09:59", "-", 1, true},
      {kColDate, "2024/01/02 10:00", "2023/12/31 10:00", 2, true},
      // Titles without regard to case; lengths as written.
      {kColTitle, "beta", "Alpha", 1, true},
      {kColTitle, "alpha", "ALPHA", 1, false},
      {kColLength, "<00:00:01", "00:10:00", 1, true},
      {kColLength, "00:00:02", "00:00:10", 1, false},
  };
  for (auto c : cases) {
    EXPECT_EQ(IsOutOfOrder(c.column, c.a, c.b, 0, c.language), c.ascendingSwap) << c.column << " " << c.a << " " << c.b;
    // Two cells are equal when neither order of them asks for a swap. Such a pair must stay put
    // when descending too, or sorting would disturb rows of equal value.
    bool equal = !IsOutOfOrder(c.column, c.a, c.b, 0, c.language) && !IsOutOfOrder(c.column, c.b, c.a, 0, c.language);
    // Descending swaps the pair exactly when ascending would keep it, except for equals.
    EXPECT_EQ(IsOutOfOrder(c.column, c.a, c.b, 1, c.language), !c.ascendingSwap && !equal)
        << c.column << " " << c.a << " " << c.b;
  }
}

TEST(SortRules, StableSortFromTheFirstMovableRow) {
  std::vector<QString> modes = {"LP", "SP", "HQ", "FQ", "SP", "HQ"};
  // The result lists old row indexes in their new order: the HQ rows 2 and 5, FQ at 3, the SP rows
  // 1 and 4, then LP at 0. Descending reverses the groups but not the rows inside them, so 2 still
  // precedes 5.
  EXPECT_EQ(SortedRowOrder(modes, 0, kColMode, 0, 1), (std::vector<int>{2, 5, 3, 1, 4, 0}));
  EXPECT_EQ(SortedRowOrder(modes, 0, kColMode, 1, 1), (std::vector<int>{0, 1, 4, 3, 2, 5}));
  // Rows before the CD folder's cursor stay where they are.
  EXPECT_EQ(SortedRowOrder(modes, 2, kColMode, 0, 1), (std::vector<int>{0, 1, 2, 5, 3, 4}));
  EXPECT_EQ(SortedRowOrder(modes, 6, kColMode, 0, 1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Equal titles keep their order in both directions.
  std::vector<QString> titles = {"b", "A", "a", "B", "c"};
  EXPECT_EQ(SortedRowOrder(titles, 0, kColTitle, 0, 1), (std::vector<int>{1, 2, 0, 3, 4}));
  EXPECT_EQ(SortedRowOrder(titles, 0, kColTitle, 1, 1), (std::vector<int>{4, 0, 3, 1, 2}));
  std::vector<QString> dates = {"05/01/2024 10:00", "-", "31/12/2023 08:00", "-"};
  // The dash of an undated row sorts before real dates, and the two dashes keep their order.
  EXPECT_EQ(SortedRowOrder(dates, 0, kColDate, 0, 1), (std::vector<int>{1, 3, 2, 0}));
}

TEST(SortRules, NeighbourSwapsProduceTheOrder) {
  std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 3, 2}, {3, 0, 4, 1, 2}, {0}, {}};
  for (const auto& order : orders) {
    std::vector<int> rows(order.size());
    std::iota(rows.begin(), rows.end(), 0);
    // A number j exchanges rows j-1 and j, and the swaps build on one another, so they must be
    // replayed in the given order. For {2, 1, 0} the list 1, 2, 1 would do: 012 becomes 102, then
    // 120, then 210. Another list that ends in the same arrangement passes as well.
    for (int j : NeighbourSwaps(order)) std::swap(rows[j - 1], rows[j]);
    EXPECT_EQ(rows, order);
  }
  EXPECT_TRUE(NeighbourSwaps({0, 1, 2, 3}).empty());
}

TEST(ColumnProfile, WidthsTitlesAndPositions) {
  // A minus sign hides a column while the digits keep its width. Hidden columns have position -1
  // and shown ones are counted without them, so with column 4 hidden, column 5 sits at position 4.
  auto columns = ColumnsFromTexts("No.,S,Codec,Title,Len,Date,Lock,Size,Mode,Folder",
                                  "40,1001,-1001,200,-70,120,24,80,40,-110", 10, true);
  ASSERT_EQ(columns.size(), 10u);
  EXPECT_EQ(columns[0].title, "No.");
  EXPECT_EQ(columns[9].title, "Folder");
  EXPECT_EQ(columns[1].width, 40);  // beyond 1000 either way: 40, shown
  EXPECT_EQ(columns[2].width, 40);
  EXPECT_EQ(columns[4].width, -70);
  EXPECT_EQ(columns[4].position, -1);
  EXPECT_EQ(columns[5].position, 4);
  // Writing back keeps the minus sign, so hidden columns survive a save and load, while the two
  // widths beyond the limit are written as 40. The order text covers hidden columns too.
  EXPECT_EQ(FormatColumnSizes(columns), "40,40,40,200,-70,120,24,80,40,-110");
  EXPECT_EQ(FormatColumnOrder(columns), "0,1,2,3,4,5,6,7,8,9");
  // Too few titles leave the rest empty.
  auto few = ColumnsFromTexts("A,B", "1,2,3", 4, false);
  EXPECT_EQ(few[2].title, "");
  EXPECT_EQ(few[3].width, 0);
}

TEST(ColumnProfile, OrderStringsAreChecked) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"0,1,2,3,4,5,6,7,8,9", true},   {"0,2,1,3,4,5,6,7,9,8", true},
      {"0,1,2,3,4,5,6,7,8", false},    // the digit 9 missing
      {"0,1,1,3,4,5,6,7,8,9", false},  // 1 twice, 2 missing
      {"1,0,2,3,4,5,6,7,8,9", false},  // the number column not first
      {"0,1,2,3,4,5,6,7,8,9,", false}, {"0;1;2;3;4;5;6;7;8;9", false}, {"", false},
      {"0,1,2,3,4,5,6,7,8,a", false},  {"0,1,2,3,4,5,6,7,8,90", false},
  };
  for (auto c : cases) {
    std::vector<int> orders;
    EXPECT_EQ(ParseColumnOrder(c.text, 10, true, orders), c.valid) << c.text;
    // A refused text still fills the output, with the natural order 0 to 9. The vector starts
    // empty on each turn, so that order comes from the parser.
    if (!c.valid) {
      EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << c.text;
    }
  }
  std::vector<int> orders;
  ASSERT_TRUE(ParseColumnOrder("0,2,1,3,4,5,6,7,9,8", 10, true, orders));
  auto columns = ColumnsFromTexts("", "40,20,-30,200,70,120,24,80,40,-110", 10, true);
  ApplyColumnOrder(columns, orders);
  // Logical 1 has order 2, logical 2 (hidden) order 1: shown positions skip it.
  EXPECT_EQ(columns[1].position, 1);
  EXPECT_EQ(columns[2].position, -1);
  EXPECT_EQ(columns[3].position, 2);
  // Columns 2 and 9 are hidden, which leaves eight at positions 0 to 7. Column 8 has order 9 but
  // drops to position 7 because both hidden ones come before it.
  EXPECT_EQ(columns[8].position, 7);
  EXPECT_EQ(columns[9].position, -1);
  EXPECT_EQ(LogicalAtPosition(columns, 2), 3);
  EXPECT_EQ(NthShownColumn(columns, 2), 3);
  // An index past the shown columns is handed back unchanged.
  EXPECT_EQ(NthShownColumn(columns, 20), 20);
  EXPECT_EQ(ShownCount(columns), 8);
}

TEST(ColumnProfile, HeaderLayoutIsReadBack) {
  auto columns = ColumnsFromTexts("", "40,20,30,200,70,120,-24,80,40,-110", 10, true);
  EXPECT_EQ(NumberColumnFirst({3, 0, 1, 2}, 0), (std::vector<int>{0, 3, 1, 2}));
  // The user dragged the title column to second place and widened the date.
  ReadBackLayout(columns, {0, 3, 1, 2, 4, 5, 7, 8}, {40, 250, 20, 30, 70, 150, 80, 40});
  // The header gives shown columns from left to right with widths in the same sequence, so 250
  // belongs to column 3. The saved text is the inverse: entry i is the place of column i, hence 1
  // for column 3 and 2 for column 1. Hidden columns 6 and 9 go behind the eight shown ones, to
  // places 8 and 9.
  EXPECT_EQ(FormatColumnOrder(columns), "0,2,3,1,4,5,8,6,7,9");
  EXPECT_EQ(columns[3].position, 1);
  EXPECT_EQ(columns[3].width, 250);
  EXPECT_EQ(columns[5].width, 150);
  EXPECT_EQ(columns[6].position, -1);
  EXPECT_EQ(columns[6].width, -24);
  // Entry names count from 1 while columns count from 0.
  EXPECT_EQ(ColumnSizeEntry(0), "COL_SIZE1");
  EXPECT_EQ(ColumnPositionEntry(3), "COL_POSITION4");
  EXPECT_EQ(ColumnSizeEntry(4), "COL_SIZE5");
  EXPECT_EQ(ColumnSizeEntry(2), "COL_SIZE3");
}

TEST(Menus, RecordingsListItems) {
  // The cases below copy this input and change a few fields, so a new condition in
  // VoiceMenuStateFor needs a value here that lets the items through.
  VoiceMenuInput base;
  base.selected = 1;
  base.driveWritable = true;
  base.hasCurrentFolder = true;
  base.canChangeDate = true;
  base.canMailImport = true;
  base.clipboardHasRecordings = true;
  base.selectedFolders = 1;
  VoiceMenuState all = VoiceMenuStateFor(base);
  EXPECT_EQ(all, (VoiceMenuState{true, false, true, true, true, true, true, true, true, true}));

  VoiceMenuInput ro = base;
  ro.readOnly = true;
  EXPECT_EQ(VoiceMenuStateFor(ro), (VoiceMenuState{false, false, false, false, false, true, false, true, false, false}));

  VoiceMenuInput none = base;
  none.selected = 0;
  VoiceMenuState s = VoiceMenuStateFor(none);
  EXPECT_FALSE(s.del || s.rename || s.lock || s.copy || s.mailExport || s.date);
  EXPECT_TRUE(s.paste);

  VoiceMenuInput locked = base;
  // Both lock flags describe one selection, so they are set together to agree.
  locked.allLocked = true;
  locked.noneLocked = false;
  s = VoiceMenuStateFor(locked);
  EXPECT_FALSE(s.lock || s.del || s.rename || s.date || s.autoTitle);
  EXPECT_TRUE(s.unlock);

  VoiceMenuInput recorder = base;
  recorder.recorder = true;
  s = VoiceMenuStateFor(recorder);
  EXPECT_FALSE(s.rename || s.autoTitle);
  EXPECT_TRUE(s.del);

  VoiceMenuInput calendar = base;
  calendar.calendarMainPane = calendar.activeIsCalendarMain = true;
  s = VoiceMenuStateFor(calendar);
  EXPECT_FALSE(s.date || s.copy || s.paste);

  VoiceMenuInput cd = base;
  cd.canEdit = false;
  cd.allProtected = true;
  s = VoiceMenuStateFor(cd);
  EXPECT_FALSE(s.lock || s.rename || s.del || s.date);

  // Rename and date need a single recording: they are off for none and for two, while delete and
  // copy take several.
  VoiceMenuInput two = base;
  two.selected = 2;
  s = VoiceMenuStateFor(two);
  EXPECT_FALSE(s.rename || s.date);
  EXPECT_TRUE(s.del && s.copy);

  // One condition off at a time: only its item goes.
  struct {
    const char* what;
    void (*change)(VoiceMenuInput&);
    bool VoiceMenuState::*item;
  } offs[] = {
      {"kana title of a G.726 reading", [](VoiceMenuInput& in) { in.renameBlocked = true; }, &VoiceMenuState::rename},
      {"recorder folder 4", [](VoiceMenuInput& in) { in.pasteBlockedByRecorder = true; }, &VoiceMenuState::paste},
      {"two folders chosen", [](VoiceMenuInput& in) { in.selectedFolders = 2; }, &VoiceMenuState::paste},
      {"empty clipboard", [](VoiceMenuInput& in) { in.clipboardHasRecordings = false; }, &VoiceMenuState::paste},
      {"PC pane active", [](VoiceMenuInput& in) { in.isWavPane = true; }, &VoiceMenuState::mailImport},
      {"no folder", [](VoiceMenuInput& in) { in.hasCurrentFolder = false; }, &VoiceMenuState::mailImport},
      {"active drive read-only", [](VoiceMenuInput& in) { in.driveWritable = false; }, &VoiceMenuState::mailImport},
      {"import refused", [](VoiceMenuInput& in) { in.canMailImport = false; }, &VoiceMenuState::mailImport},
      {"date not changeable", [](VoiceMenuInput& in) { in.canChangeDate = false; }, &VoiceMenuState::date},
  };
  // The member pointer names the one item expected to change, and comparing whole states also
  // catches a condition that disables something else. The lambdas capture nothing, which lets them
  // be stored as plain function pointers.
  for (auto off : offs) {
    VoiceMenuInput in = base;
    off.change(in);
    VoiceMenuState expected = all;
    expected.*off.item = false;
    EXPECT_EQ(VoiceMenuStateFor(in), expected) << off.what;
  }
}

TEST(Menus, FolderListItems) {
  // The third input is a count: going from 1 to 2 drops the second item alone. Setting the fourth
  // drops the first two items, and either of the leading flags brings back the default state.
  EXPECT_EQ(FolderMenuStateFor({false, false, 1, false, true}), (FolderMenuState{true, true, true}));
  EXPECT_EQ(FolderMenuStateFor({false, false, 2, false, true}), (FolderMenuState{true, false, true}));
  EXPECT_EQ(FolderMenuStateFor({false, false, 1, true, true}), (FolderMenuState{false, false, true}));
  EXPECT_EQ(FolderMenuStateFor({false, false, 0, false, false}), (FolderMenuState{false, false, false}));
  EXPECT_EQ(FolderMenuStateFor({true, false, 1, false, true}), (FolderMenuState{}));
  EXPECT_EQ(FolderMenuStateFor({false, true, 1, false, true}), (FolderMenuState{}));
  // With a first argument of 1, the second gives image 1 at 9 but -1 at 10. With 0, the disc state
  // decides the image.
  EXPECT_EQ(FolderIconImage(1, 9, 0, CdFolderState::None), 1);
  EXPECT_EQ(FolderIconImage(1, 10, 0, CdFolderState::None), -1);
  EXPECT_EQ(FolderIconImage(2, 1, 1, CdFolderState::None), 0);
  EXPECT_EQ(FolderIconImage(2, 1, 0, CdFolderState::None), 1);
  EXPECT_EQ(FolderIconImage(0, 1, 1, CdFolderState::None), -1);
  EXPECT_EQ(FolderIconImage(0, 1, 0, CdFolderState::UnstagedOnDisc), 3);
  EXPECT_EQ(FolderIconImage(0, 1, 0, CdFolderState::MissingFromDisc), 2);
}

TEST(Drag, BlockCountsTheRows) {
  QByteArray block = RecordingDragBlock(3);
  ASSERT_EQ(block.size(), 1536);
  // The first byte matches the offset at which the names begin. A name is dummy with its closing
  // zero, 6 bytes, so three rows fill 18 bytes from 20 on and a further zero follows at 38.
  EXPECT_EQ(static_cast<uint8_t>(block[0]), 20);
  // The length is passed because the text contains zero bytes, at which a plain string would end.
  EXPECT_EQ(block.mid(20, 18), QByteArray("dummy\0dummy\0dummy\0", 18));
  EXPECT_EQ(block.at(38), '\0');
  EXPECT_EQ(RecordingDragRows(block), 3);
  EXPECT_EQ(RecordingDragRows(RecordingDragBlock(1)), 1);
  EXPECT_TRUE(RecordingDragBlock(0).isEmpty());
  EXPECT_EQ(RecordingDragRows(QByteArray("xx")), 0);
}

TEST(Displays, ClockTextsAndLevels) {
  // Flag 1 takes whole seconds and flag 0 takes tenths: 1234 tenths are 123.4 s. NoTimeText has
  // the same flag, so its dashes match the clock's shape.
  EXPECT_EQ(FormatClock(100, 1), "00:01:40");
  EXPECT_EQ(FormatClock(3725, 1), "01:02:05");
  EXPECT_EQ(FormatClock(1234, 0), "00:02:03.4");
  EXPECT_EQ(NoTimeText(1), "--:--:--");
  EXPECT_EQ(NoTimeText(0), "--:--:--.-");
  struct {
    int peak, segments;
  } main[] = {{0, 0}, {1, 0}, {936, 0}, {937, 1}, {1023, 1}, {1024, 2}, {2000, 3}, {31824, 34}, {31825, 35}, {32767, 35}};
  // The rows fit one segment for each multiple of the step that the peak exceeds, up to the given
  // count, plus one more from 1024 on. A peak of 2000 passes 936 and 1872, which makes 2 + 1 = 3.
  // Reaching a multiple is not enough: 936 still gives 0.
  for (auto c : main) EXPECT_EQ(LevelSegments(c.peak, 936, 34), c.segments) << c.peak;
  EXPECT_EQ(LevelSegments(32767, 2978, 10), 11);
  EXPECT_EQ(LevelSegments(32767, 728, 44), 45);
  EXPECT_EQ(LevelSegments(3000, 1724, 18), 2);
}

TEST(Displays, StatusScrolls) {
  EXPECT_EQ(ScrolledStatus("short", 3, 20), "short");
  const QString text = "A rather long title of a meeting";  // 32 characters
  EXPECT_EQ(ScrolledStatus(text, 0, 20), text.left(20));
  // Two blanks join the end to the start, so the 32 characters repeat after 34. From index 20 come
  // the last 12 characters, the blanks and the first 6; index 33 is the last before the wrap to 0.
  EXPECT_EQ(ScrolledStatus(text, 20, 20), "of a meeting  A rath");
  EXPECT_EQ(NextScrollIndex(5, 32, true), 0);
  EXPECT_EQ(NextScrollIndex(5, 32, false), 6);
  EXPECT_EQ(NextScrollIndex(33, 32, false), 0);
}

TEST(Displays, InfoBarTexts) {
  struct {
    int64_t bytes;
    bool cd;
    const char* text;
  } cases[] = {{999 * 1024, false, "999 KB"},           {1000 * 1024, false, "1,000 KB"},
               {1000000LL * 1024, false, "1,000,000 KB"}, {1536 * 1024, true, "      1.50 MB"},
               {1023, false, "0 KB"},                   {999999LL * 1024, false, "999,999 KB"}};
  // These sizes are cut down to whole KB, so 1023 bytes give 0 KB where FormatSizeKB rounds up.
  // The cd flag switches to MB: 1536 KB are 1.50 MB.
  for (auto c : cases) EXPECT_EQ(FormatInfoSize(c.bytes, c.cd), c.text) << c.bytes;
  EXPECT_EQ(InfoBarModeStringId(2, 1, 0), 10197);
  EXPECT_EQ(InfoBarModeStringId(2, 0, 1), 10198);
  EXPECT_EQ(InfoBarModeStringId(1, 1, 1), 13633);
  EXPECT_EQ(InfoBarModeStringId(4, 1, 0), 13632);
  auto items = InfoBarLayout(3, 700);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[6], (InfoBarItem{10164, 0, 450, 551}));
  EXPECT_EQ(items[8], (InfoBarItem{10203, 0, 607, 665, true}));
  EXPECT_EQ(items[9].left, 662);
  auto japanese = InfoBarLayout(2, 700);
  EXPECT_EQ(japanese[2].right, 226);
  EXPECT_EQ(japanese[9].left, 607 + 45);
  auto italian = InfoBarLayout(5, 700);
  EXPECT_EQ(italian[8], (InfoBarItem{10203, 0, 577, 680, true}));
  // Item 8 starts 30 further left than in language 3, but an offset of 85 instead of 55 brings
  // item 9 back to the same 662.
  EXPECT_EQ(italian[9].left, 577 + 85);
}
