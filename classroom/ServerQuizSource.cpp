/*
 * Adapts a ClassroomClient to the QuizSource interface. next() remembers the place of the question
 * it fetched and judgeTimed() answers that place, so next() must come first.
 */
#include "ServerQuizSource.h"

#include "Arrangement.h"
#include "ClassroomClient.h"

ServerQuizSource::ServerQuizSource(ClassroomClient& client, const QUuid& token)
    : client_(client), token_(token) {}

std::optional<PresentedQuestion> ServerQuizSource::next() {
  const std::optional<Classroom::Question> shown = client_.nextQuestion(token_);
  if (!shown) return std::nullopt;
  place_ = shown->place;
  return PresentedQuestion{shown->place, shown->count, shown->questionId, shown->text,
                           shown->buttons};
}

Verdict ServerQuizSource::judgeTimed(int button, double seconds) {
  const Classroom::Verdict told = client_.answer(token_, place_, button, seconds);
  // Here the answer is only acknowledged: the right position and explanation are left unset, and
  // recordedOnly tells the caller so.
  if (told.recordedOnly) {
    Verdict recorded;
    recorded.chosen = told.chosenPos;
    recorded.recordedOnly = true;
    return recorded;
  }
  // The button recorded first counts, should a retry have sent another one.
  return {told.chosenPos, arrangement(told.answerPos), told.explanation};
}
