/*
 * Routes notices through one global presenter, which a script replaces for its lifetime.
 */
#include "operations/notices.h"

#include "platform/msgbox/msgbox.h"

namespace {
NoticePresenter g_presenter;
}

NoticePresenter SetNoticePresenter(NoticePresenter presenter) {
  NoticePresenter previous = std::move(g_presenter);
  g_presenter = std::move(presenter);
  return previous;
}

int ShowNotice(int templateId) { return g_presenter ? g_presenter(templateId) : IDOK; }

NoticeScript::NoticeScript() {
  // The lambda holds this, so the script must outlive its installation.
  previous_ = SetNoticePresenter([this](int templateId) {
    shown_.push_back(templateId);
    if (answers_.empty()) return IDOK;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

// Nested scripts must end in reverse order to restore correctly.
NoticeScript::~NoticeScript() { SetNoticePresenter(std::move(previous_)); }
