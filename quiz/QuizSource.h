#pragma once

#include <QString>
#include <array>
#include <optional>

#include "AnswerKind.h"

// A question as the quiz taker is shown it.
struct PresentedQuestion {
  qint64 place = 0;  // its place among the quiz's questions, from 1 ("n" of "n / N")
  qint64 total = 0;  // how many questions the quiz has ("N")
  qint64 questionId = 0;
  QString question;
  std::array<QString, 3> buttons;  // the answers on Button1..Button3
};

// The judgement of one answer, told only once it is given: what each button
// carried, and the question's explanation. A test's source tells only that
// the answer was recorded (recordedOnly): then buttonKinds and explanation
// say nothing, and the answer is neither right nor wrong to the quiz.
struct Verdict {
  int chosen = 1;  // the button answered, 1..3
  std::array<AnswerKind, 3> buttonKinds{};
  QString explanation;  // the book's CorrectAnswer; may be empty
  bool recordedOnly = false;

  AnswerKind chosenKind() const { return buttonKinds[chosen - 1]; }
  bool right() const { return chosenKind() == AnswerKind::Right; }
};

// Where a quiz's questions come from and who judges the answers. The quiz
// only ever learns what a question's buttons carried from the verdict on its
// answer, so a source may arrange and judge out of the quiz taker's reach (a
// database server); the book file's source does both locally.
class QuizSource {
 public:
  virtual ~QuizSource() = default;

  // Moves past the question answered last (if any) and presents the next,
  // freshly arranged; nothing once past the last. Throws StoreError; after
  // a failure, calling again tries again.
  virtual std::optional<PresentedQuestion> next() = 0;
  // Judges the answer on button `button` (1..3) of the question presented
  // last. Throws StoreError.
  virtual Verdict judge(int button) = 0;
  // The same with the seconds the quiz taker took, for a source that records
  // them with the answer (a database server's); others need not know them.
  virtual Verdict judgeTimed(int button, double seconds) {
    Q_UNUSED(seconds);
    return judge(button);
  }
};
