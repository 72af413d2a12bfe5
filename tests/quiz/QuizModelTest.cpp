// The quiz without any window: a book's questions in order, judged, counted
// and timed; the answers of a finished quiz; a practice on the mistakes; and
// a source that arranges and judges out of the quiz's reach.
#include <gtest/gtest.h>

#include <QThread>
#include <functional>
#include <stdexcept>

#include "../store/QStringPrinter.h"
#include "Arrangement.h"
#include "BookDraw.h"
#include "BookQuizSource.h"
#include "DrawnQuiz.h"
#include "FolderTable.h"
#include "QuestionDraw.h"
#include "QuizModel.h"
#include "Rate.h"
#include "StoreError.h"
#include "TSession.h"
#include "TTable.h"
#include "TestDataFolder.h"

namespace {

// The button carrying answer `kind` of the question `model` shows, by the
// local source's own draw.
int buttonOf(const QuizModel& model, AnswerKind kind) {
  const auto* local = dynamic_cast<const LocalQuizSource*>(model.source());
  if (!local) throw std::logic_error("not a local source");
  const std::array<AnswerKind, 3> kinds = arrangement(local->answerPos());
  return int(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin()) + 1;
}

class QuizModelTest : public ::testing::Test {
 protected:
  QuizModelTest() { session.AddPassword(TestDataFolder::wordHash()); }

  // A book of `count` sample questions, with the question numbered
  // `deleted` taken out again (0: none), opened as a quiz.
  void startOnBook(int count, qint64 deleted = 0) {
    const QString path = folder.addBook(QStringLiteral("算数.kqb"), sampleQuestions(count));
    if (deleted) {
      FolderTable book = FolderTable::atPath(session, path, FolderTable::Access::Editable);
      while (book->AsInteger(0) != deleted) book->Next();
      book->Delete();
    }
    model.start(std::make_unique<BookQuizSource>(session, path, QStringLiteral("算数")));
  }

  const AnsweredQuestion& answer(AnswerKind kind) { return model.answer(buttonOf(model, kind)); }

  TestDataFolder folder;
  TSession session;
  QuizModel model;
};

TEST_F(QuizModelTest, PresentsEveryQuestionOfTheBookInOrderWithItsPlaceAndArrangement) {
  startOnBook(4, 2);
  const QList<TestQuestion> questions = sampleQuestions(4);
  const struct {
    qint64 id;
    int index;  // in sampleQuestions
  } expected[] = {{1, 0}, {3, 2}, {4, 3}};
  for (int place = 1; place <= 3; ++place) {
    SCOPED_TRACE(place);
    ASSERT_TRUE(model.showNext());
    const PresentedQuestion& shown = model.question();
    const TestQuestion& q = questions[expected[place - 1].index];
    EXPECT_EQ(shown.place, place);
    EXPECT_EQ(shown.total, 3) << "the count, not the last QuestionID";
    EXPECT_EQ(shown.questionId, expected[place - 1].id);
    EXPECT_EQ(shown.question, q.question);
    const int answerPos = buttonOf(model, AnswerKind::Right);
    EXPECT_EQ(shown.buttons, arrangeAnswers(answerPos, q.correct, q.mistake1, q.mistake2));
    EXPECT_TRUE(model.awaitingAnswer());
    model.answer(answerPos);
    EXPECT_FALSE(model.awaitingAnswer()) << "a question is answered once";
  }
  EXPECT_FALSE(model.showNext());
  EXPECT_EQ(model.rightCount(), 3);
  EXPECT_EQ(model.rate(), 100);
}

// The book changed while the quiz runs: each question shows how many the
// quiz really asks, counting rows added and taken out since it started, and
// the last question asked is always "n / n".
TEST_F(QuizModelTest, TheCountFollowsABookChangedDuringTheQuiz) {
  startOnBook(3);
  const QString path = folder.path(QStringLiteral("算数.kqb"));
  const auto change = [&](const std::function<void(TTable&)>& edit) {
    FolderTable book = FolderTable::atPath(session, path, FolderTable::Access::Editable);
    edit(book.table());
  };
  const auto add = [&](const QString& question) {
    change([&](TTable& book) {
      book.Insert();
      book.SetField(1, question);
      book.SetField(2, QStringLiteral("正"));
      book.SetField(3, QStringLiteral("誤1"));
      book.SetField(4, QStringLiteral("誤2"));
      book.Post();
    });
  };
  const auto remove = [&](qint64 id) {
    change([&](TTable& book) {
      while (book.AsInteger(0) != id) book.Next();
      book.Delete();
    });
  };
  const struct {
    std::function<void()> meanwhile;  // before the question is shown
    qint64 place;
    qint64 total;
  } steps[] = {
      {[] {}, 1, 3},
      {[&] { add(QStringLiteral("四問目")); }, 2, 4},
      {[&] { add(QStringLiteral("五問目")); }, 3, 5},
      {[&] { remove(5); }, 4, 4},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.place);
    s.meanwhile();
    ASSERT_TRUE(model.showNext());
    EXPECT_EQ(model.question().place, s.place);
    EXPECT_EQ(model.question().total, s.total);
    answer(AnswerKind::Right);
  }
  EXPECT_FALSE(model.showNext());
  EXPECT_EQ(model.answers().size(), 4);
}

TEST_F(QuizModelTest, JudgesCountsAndTimesEachAnswerAndKeepsItAsShown) {
  startOnBook(3);
  const QList<TestQuestion> questions = sampleQuestions(3);
  const AnswerKind chosen[] = {AnswerKind::SecondWrong, AnswerKind::Right, AnswerKind::FirstWrong};
  QList<int> buttons;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(model.showNext());
    if (i == 0) QThread::msleep(60);
    buttons << buttonOf(model, chosen[i]);
    const AnsweredQuestion& answered = model.answer(buttons.last());
    EXPECT_EQ(answered.verdict.chosenKind(), chosen[i]);
    EXPECT_EQ(answered.verdict.right(), chosen[i] == AnswerKind::Right);
    EXPECT_EQ(answered.verdict.explanation, questions[i].explanation);
    EXPECT_EQ(answered.rightText(), questions[i].correct);
  }
  EXPECT_FALSE(model.showNext());
  EXPECT_EQ(model.rightCount(), 1);
  EXPECT_EQ(model.wrongCount(), 2);
  EXPECT_EQ(model.rate(), 33.3);

  const QDateTime at(QDate(2024, 6, 1), QTime(9, 30, 0, 123));
  const FinishedQuiz quiz = model.result(7, QStringLiteral("算数"), at);
  EXPECT_EQ(quiz.userId, 7);
  EXPECT_EQ(quiz.bookName, QStringLiteral("算数"));
  EXPECT_EQ(quiz.rate, 33.3);
  EXPECT_EQ(quiz.finishedAt, at);
  ASSERT_EQ(quiz.answers.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const KeptAnswer& kept = quiz.answers[i];
    EXPECT_EQ(kept.questionNo, i + 1);
    EXPECT_EQ(kept.questionId, i + 1);
    EXPECT_EQ(kept.question, questions[i].question);
    EXPECT_EQ(kept.correct, questions[i].correct);
    EXPECT_EQ(kept.mistake1, questions[i].mistake1);
    EXPECT_EQ(kept.mistake2, questions[i].mistake2);
    EXPECT_EQ(kept.choice, chosen[i]);
    EXPECT_EQ(kept.button, buttons[i]);
  }
  EXPECT_GE(quiz.answers[0].seconds, 0.06);
  EXPECT_LT(quiz.answers[1].seconds, 0.06);
}

// A book set to draw: the quiz asks the questions drawn for it, in the
// drawn order, counts "n / N" over them, and keeps only their answers, with
// a rate over the N asked. The same seed draws the same questions.
TEST_F(QuizModelTest, ADrawnQuizAsksTheDrawnQuestionsAndRatesOverThem) {
  const QString path = folder.addBook(QStringLiteral("算数.kqb"), sampleQuestions(10));
  const QList<TestQuestion> questions = sampleQuestions(10);
  struct Case {
    DrawSettings settings;
    int asked;
  };
  for (const Case& c : {Case{{4, true}, 4}, Case{{4, false}, 4}, Case{{0, true}, 10}}) {
    SCOPED_TRACE(c.settings.count);
    BookDraw::write(path, session, c.settings);
    std::mt19937_64 seeded(5), same(5);
    const QList<qint64> expected = drawQuestions(10, c.settings, same);
    model.start(makeBookQuizSource(session, path, QStringLiteral("算数"), seeded));
    for (int place = 1; place <= c.asked; ++place) {
      ASSERT_TRUE(model.showNext());
      const PresentedQuestion& shown = model.question();
      EXPECT_EQ(shown.place, place);
      EXPECT_EQ(shown.total, c.asked);
      EXPECT_EQ(shown.questionId, expected[place - 1] + 1);
      EXPECT_EQ(shown.question, questions[expected[place - 1]].question);
      answer(place == 1 ? AnswerKind::Right : AnswerKind::FirstWrong);
    }
    EXPECT_FALSE(model.showNext());
    EXPECT_EQ(model.rightCount(), 1);
    EXPECT_EQ(model.rate(), quizRate(1, c.asked - 1));

    const FinishedQuiz quiz = model.result(7, QStringLiteral("算数"), QDateTime::currentDateTime());
    ASSERT_EQ(quiz.answers.size(), c.asked);
    for (int i = 0; i < c.asked; ++i) {
      EXPECT_EQ(quiz.answers[i].questionNo, i + 1);
      EXPECT_EQ(quiz.answers[i].questionId, expected[i] + 1);
    }
  }
}

// Every question in the book's order, whether the book keeps no settings
// or keeps the default: the book's own cursor, as a quiz always read it.
TEST_F(QuizModelTest, TheDefaultDrawReadsTheBookThroughItsCursor) {
  const QString path = folder.addBook(QStringLiteral("算数.kqb"), sampleQuestions(3));
  std::mt19937_64 random(1);
  for (int written = 0; written < 2; ++written) {
    if (written) BookDraw::write(path, session, {});
    const auto source = makeBookQuizSource(session, path, QStringLiteral("算数"), random);
    EXPECT_NE(dynamic_cast<const BookQuizSource*>(source.get()), nullptr);
  }
}

TEST_F(QuizModelTest, APracticeRepeatsOnlyTheMistakesInBookOrder) {
  startOnBook(4);
  const QList<TestQuestion> questions = sampleQuestions(4);
  for (AnswerKind kind :
       {AnswerKind::FirstWrong, AnswerKind::Right, AnswerKind::SecondWrong, AnswerKind::Right}) {
    ASSERT_TRUE(model.showNext());
    answer(kind);
  }
  ASSERT_FALSE(model.showNext());
  const QList<AnsweredQuestion> mistakes = model.mistakes();
  ASSERT_EQ(mistakes.size(), 2);
  EXPECT_EQ(mistakes[0].chosenText(), questions[0].mistake1);
  EXPECT_EQ(mistakes[1].chosenText(), questions[2].mistake2);

  model.startPractice();
  EXPECT_EQ(model.kind(), QuizModel::Kind::Practice);
  EXPECT_EQ(model.rightCount() + model.wrongCount(), 0);
  for (int place = 1; place <= 2; ++place) {
    SCOPED_TRACE(place);
    const TestQuestion& q = questions[place == 1 ? 0 : 2];
    ASSERT_TRUE(model.showNext());
    EXPECT_EQ(model.question().place, place);
    EXPECT_EQ(model.question().total, 2);
    EXPECT_EQ(model.question().question, q.question);
    EXPECT_EQ(model.question().buttons, arrangeAnswers(buttonOf(model, AnswerKind::Right),
                                                       q.correct, q.mistake1, q.mistake2));
    EXPECT_EQ(answer(AnswerKind::Right).verdict.explanation, q.explanation);
  }
  EXPECT_FALSE(model.showNext());
  EXPECT_EQ(model.rate(), 100);
}

// A source like a database server's: it arranges the answers its own way
// (not in the book's cycle) and tells what each button carried only in the
// verdict.
class ServerLikeSource : public QuizSource {
 public:
  std::optional<PresentedQuestion> next() override {
    if (served_ == 2) return std::nullopt;
    ++served_;
    return PresentedQuestion{served_,
                             2,
                             100 + served_,
                             QStringLiteral("問%1").arg(served_),
                             {QStringLiteral("誤B"), QStringLiteral("誤A"), QStringLiteral("正")}};
  }
  Verdict judge(int button) override {
    return {button,
            {AnswerKind::SecondWrong, AnswerKind::FirstWrong, AnswerKind::Right},
            QStringLiteral("解説")};
  }

 private:
  qint64 served_ = 0;
};

TEST_F(QuizModelTest, ASourceThatArrangesAndJudgesElsewhereDrivesTheSameQuiz) {
  model.start(std::make_unique<ServerLikeSource>());
  ASSERT_TRUE(model.showNext());
  EXPECT_FALSE(model.answer(1).verdict.right());
  ASSERT_TRUE(model.showNext());
  EXPECT_TRUE(model.answer(3).verdict.right());
  EXPECT_FALSE(model.showNext());
  EXPECT_EQ(model.rate(), 50);

  const FinishedQuiz quiz = model.result(1, QStringLiteral("本"), QDateTime::currentDateTime());
  ASSERT_EQ(quiz.answers.size(), 2);
  const KeptAnswer& first = quiz.answers[0];
  EXPECT_EQ(first.questionId, 101);
  EXPECT_EQ(first.correct, QStringLiteral("正"));
  EXPECT_EQ(first.mistake1, QStringLiteral("誤A"));
  EXPECT_EQ(first.mistake2, QStringLiteral("誤B"));
  EXPECT_EQ(first.choice, AnswerKind::SecondWrong);
  EXPECT_EQ(first.button, 1);
}

// Questions whose move to the next fails once, as a cursor whose file has
// gone away would.
class FailingOnceSource : public QuestionListSource {
 public:
  using QuestionListSource::QuestionListSource;

 protected:
  void moveOn() override {
    if (!failed_) {
      failed_ = true;
      throw StoreError(StoreCause::IoError, QStringLiteral("読めません"));
    }
    QuestionListSource::moveOn();
  }

 private:
  bool failed_ = false;
};

// The quiz window used to judge the same question again when moving on had
// failed; the answer given stands and only the move is tried again.
TEST_F(QuizModelTest, AFailedMoveToTheNextQuestionKeepsTheAnswerAndIsTriedAgain) {
  model.start(std::make_unique<FailingOnceSource>(QList<BookBulk::Row>{{1,
                                                                        {QStringLiteral("一"),
                                                                         QStringLiteral("正"),
                                                                         QStringLiteral("誤1"),
                                                                         QStringLiteral("誤2"),
                                                                         {}}},
                                                                       {2,
                                                                        {QStringLiteral("二"),
                                                                         QStringLiteral("正"),
                                                                         QStringLiteral("誤1"),
                                                                         QStringLiteral("誤2"),
                                                                         {}}}}));
  ASSERT_TRUE(model.showNext());
  answer(AnswerKind::FirstWrong);
  EXPECT_THROW(model.showNext(), StoreError);
  EXPECT_FALSE(model.awaitingAnswer());
  EXPECT_EQ(model.question().question, QStringLiteral("一"));

  ASSERT_TRUE(model.showNext());
  EXPECT_EQ(model.question().question, QStringLiteral("二"));
  EXPECT_EQ(model.question().place, 2);
  answer(AnswerKind::Right);
  EXPECT_EQ(model.answers().size(), 2);
  EXPECT_EQ(model.wrongCount(), 1);
  EXPECT_EQ(model.rightCount(), 1);
}

}  // namespace
