// The fixed notices of the recording operations (copy limits, recordings
// the program cannot handle), named by their dialog templates. The program
// shows its skinned dialogs through the presenter it installs; the engine
// only asks which button ended the notice. Tests script the answers.
#pragma once
#include <deque>
#include <functional>
#include <vector>

enum NoticeTemplate : int {
  kNoticeCopyLimit = 117,           // ADPCM2 only in card folders 1 to 9
  kNoticeCopyLimitMixed = 3112,     // the same, for a selection with other kinds too
  kAskCopyLimit = 118,              // removable drive: store in folder 10 or higher anyway?
  kAskCopyLimitMixed = 3113,
  kNoticeUnsupported = 127,         // recordings the program cannot handle
  kNoticeUnsupportedMixed = 128,    // the same, among ADPCM or G.726 recordings
};

// Shows a notice modally; IDOK or IDCANCEL.
using NoticePresenter = std::function<int(int templateId)>;
// Installs the presenter (empty: none); returns the one before. Without a
// presenter a notice ends as its default button would, with OK.
NoticePresenter SetNoticePresenter(NoticePresenter presenter);
int ShowNotice(int templateId);

// Scripts the answers of the notices shown while it lives and records them.
// Without a queued answer a notice gets OK.
class NoticeScript {
 public:
  NoticeScript();
  ~NoticeScript();
  NoticeScript(const NoticeScript&) = delete;
  NoticeScript& operator=(const NoticeScript&) = delete;

  void Answer(int answer) { answers_.push_back(answer); }
  const std::vector<int>& shown() const { return shown_; }

 private:
  std::deque<int> answers_;
  std::vector<int> shown_;
  NoticePresenter previous_;
};
