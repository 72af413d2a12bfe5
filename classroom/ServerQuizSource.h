#pragma once

#include <QUuid>

#include "QuizSource.h"

class ClassroomClient;

// The questions of a quiz started on the classroom server: the server has
// drawn every arrangement and judges every answer, so the program learns
// which button was right only from the verdict on an answer already
// recorded. An answer sent again after a lost connection gets the verdict
// recorded first, so nothing is counted twice.
class ServerQuizSource : public QuizSource {
 public:
  // `client` must outlive the source; `token` is the quiz's handle.
  ServerQuizSource(ClassroomClient& client, const QUuid& token);

  const QUuid& token() const { return token_; }

  std::optional<PresentedQuestion> next() override;
  // Sends the answer with no time taken; the quiz sends judgeTimed.
  Verdict judge(int button) override { return judgeTimed(button, 0); }
  Verdict judgeTimed(int button, double seconds) override;

 private:
  ClassroomClient& client_;
  QUuid token_;
  int place_ = 0;  // the place of the question presented last
};
