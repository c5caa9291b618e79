#include "panes/calendar_days.h"

#include <map>

#include "media/card/voice_drive.h"
#include "media/card/voice_folder.h"

namespace panes {
namespace {

// Walks every recording of the drive with its date (invalid when the
// recording carries none or an impossible one).
template <typename Visit>
void ForEachRecording(CVoiceDrive& drive, Visit visit) {
  int folders = drive.GetFolderCount();
  for (int f = 0; f < folders; ++f) {
    CVoiceFolder* folder = drive.GetFolder(f);
    if (!folder) continue;
    int count = folder->GetCount();
    for (int position = 0; position < count; ++position) {
      int number = folder->NumberAt(position);
      if (number < 0) break;
      int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
      folder->GetDate(number, year, month, day, hour, minute, second);
      visit(folder, number, year ? QDate(year, month, day) : QDate());
    }
  }
}

}  // namespace

std::set<QDate> RecordingDays(CVoiceDrive& drive) {
  std::set<QDate> days;
  ForEachRecording(drive, [&](CVoiceFolder*, int, QDate date) {
    if (date.isValid()) days.insert(date);
  });
  return days;
}

std::vector<CalendarRow> RecordingsOfDays(CVoiceDrive& drive, const std::vector<QDate>& days, int maxRows,
                                          bool* truncated) {
  if (truncated) *truncated = false;
  std::vector<CalendarRow> rows;
  if (days.empty() || maxRows <= 0) return rows;
  // One walk of the drive collects the recordings of the asked days in
  // drive order; the rows are then laid out day by day.
  std::map<QDate, std::vector<CalendarRow>> byDay;
  for (const QDate& day : days)
    if (day.isValid()) byDay[day];
  ForEachRecording(drive, [&](CVoiceFolder* folder, int number, QDate date) {
    if (!date.isValid()) return;
    auto it = byDay.find(date);
    if (it != byDay.end()) it->second.push_back({folder, number});
  });
  for (const QDate& day : days) {
    auto it = byDay.find(day);
    if (it == byDay.end()) continue;
    for (const CalendarRow& row : it->second) {
      if (static_cast<int>(rows.size()) == maxRows) {
        if (truncated) *truncated = true;
        return rows;
      }
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace panes
