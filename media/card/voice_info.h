// The record of one recording and one row of a recordings list, with the
// enumerations that travel with them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class CVoiceFolder;

// How a recording's audio is coded and where it lives.
enum CodecKind : int {
  kCodecAdpcm2 = 0,        // card file, ADPCM in 512-byte blocks
  kCodecAdpcm1 = 1,        // attached recorder
  kCodecG726 = 2,          // card, chain of files
  kCodecTrc = 3,           // card file, TRC mono
  kCodecTrcRecorder = 4,   // attached recorder, TRC mono
  kCodecUnknown = 5,       // not supported
  kCodecSameAsSource = 6,  // only as a conversion target
  kCodecStrc = 7,          // card file, TRC stereo
  kCodecStrcRecorder = 8,  // attached recorder, TRC stereo
};

enum RecMode : int { kModeHQ = 0, kModeSP = 1, kModeLP = 2, kModeFQ = 3 };

// What a drive is; decided when the drive is loaded.
enum DriveKind : int {
  kDriveSdCard = 0,
  kDriveFixed = 2,      // fixed disk or any other folder
  kDriveRecorder = 3,   // the attached recorder, "@"
  kDriveRemovable = 4,  // removable or CD drive that is not an SD card
};

// 6 for every drive that is not the attached recorder.
enum RecorderType : int { kRecorderAdpcm = 1, kRecorderTrc = 4, kRecorderNone = 6, kRecorderStrc = 8 };

// Name forms of a recording's texts in the card index.
enum NameForm : int { kNameFormTitle = 1, kNameFormReadingOnly = 2 };

// Code-page marks of the reading.
enum ReadingMark : int { kMarkNone = 0, kMarkJapanese = 131, kMarkSimplifiedChinese = 132, kMarkTraditionalChinese = 133 };

// The texts of a record as the card index stores them, with what they were
// read as. A record made from another carries these bytes for every text
// still as read, whatever the code page: a byte the code page has no
// character for (read as U+FFFD) is written back as it was, never as "?".
struct StoredTexts {
  std::string area;                   // the 256-byte title area; empty when not read from a card index
  std::string title;                  // the whole stored title (second part included)
  std::string title1, title2;         // the title split as it was read
  std::string reading;
  std::string readTitle, readTitle2, readReading;  // the UTF-8 texts they were read as
  bool Known() const { return area.size() == 256; }
};

// One recording as the card index, the recorder's catalogue or a
// conversion describes it. Texts are UTF-8. A fresh record is all zero and
// unsupported (kind 5) until a producer fills it.
class CVoiceInfo {
 public:
  int m_nLength = 0;        // playing time in ms
  int m_nHeaderSize = 0;    // bytes in front of the audio in the first file
  int m_nNextFile = 0;      // next file of a chain, 0 for none
  int m_nCodecKind = kCodecUnknown;
  int m_nMode = 0;          // RecMode
  int m_nDataSize = 0;      // audio bytes
  std::string m_strTitle;
  std::string m_strTitle2;  // outside the Japanese interface: what follows the first "\"
  std::string m_strReading;
  int m_nReadingMark = kMarkNone;
  int m_nNameForm = 0;      // NameForm
  int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0, m_nSecond = 0;
  int m_bProtected = 0;
  int64_t m_nChainBytes = 0;  // all files of the recording, headers included
  std::string m_strFolderTitle;
  int m_bStaged = 0;  // the files lie on the CD writer drive, not in the staging folder
  StoredTexts m_stored;  // the card index's bytes of the texts, when read from one

  bool HasDate() const {
    return m_nYear || m_nMonth || m_nDay || m_nHour || m_nMinute || m_nSecond;
  }
};

// One row of a recordings list: where the recording is and its own copy of
// the record.
class CVoiceItem {
 public:
  std::string m_strPath;                // drive root, "@" for the attached recorder
  CVoiceFolder* m_pFolder = nullptr;    // not owned
  int m_nNumber = 0;                    // file number (MOBnnn.VM1) or recorder entry
  CVoiceInfo m_info;
  std::array<uint32_t, 16> m_marks{};   // index marks in ms, 0 an empty slot
  std::array<uint32_t, 16> m_loadedMarks{};  // the marks as the file held them
};

// Process-wide title display mode of the Japanese interface: 1 shows the
// folders' first names (always so in other languages). The shell sets it
// from the profile at start and when the user switches it.
extern int g_bKanaMode;
