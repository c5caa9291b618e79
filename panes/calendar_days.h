// Recordings by date, across the card folders of a drive: the days that hold
// recordings (the calendar's marks) and the recordings of chosen days (the
// main recordings list in calendar mode). Engine code, no widgets.
#pragma once
#include <QDate>
#include <set>
#include <vector>

class CVoiceDrive;
class CVoiceFolder;

namespace panes {

// One row of the calendar list: the recording's folder and file number.
struct CalendarRow {
  CVoiceFolder* folder = nullptr;
  int number = -1;
  bool operator==(const CalendarRow&) const = default;
};

// The most rows the calendar list holds (rows 0 to 998000).
constexpr int kMaxCalendarRows = 998001;

// The days on which the drive holds recordings (recordings without a year
// count on no day). A folder's walk ends at its first negative number.
std::set<QDate> RecordingDays(CVoiceDrive& drive);

// The recordings of the days, in the days' order, then the drive's folder
// order, then each folder's order. A day given twice lists its recordings
// twice, as the calendar's selection would. Every recording's date is read
// once, however many days are asked for. At most maxRows rows; `truncated`
// tells whether more would have matched.
std::vector<CalendarRow> RecordingsOfDays(CVoiceDrive& drive, const std::vector<QDate>& days,
                                          int maxRows = kMaxCalendarRows, bool* truncated = nullptr);

}  // namespace panes
