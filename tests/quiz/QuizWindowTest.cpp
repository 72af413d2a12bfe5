/*
 * Runs whole quizzes through the real windows and checks what the user sees and what ends up in
 * the data folder. Each test chooses a book, then starts the quiz through the login or, where the
 * login would get in the way, by running the quiz window directly. The answers are clicked inside
 * the window's modal loop, so the checks on labels and counters sit in the callback and those on
 * messages and stored rows follow it. The fixture's data folder and dialogs last for one test, so
 * tests that loop over cases clear the messages or count rows relative to the pass before.
 */
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Arrangement.h"
#include "BookDraw.h"
#include "Cp932.h"
#include "ModalDriver.h"
#include "PendingResults.h"
#include "QuizFixture.h"
#include "QuizSource.h"
#include "SelectBook.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

// The name of kBookFile without its extension, as it appears in window titles, message captions
// and result rows.
const QString kBook = QStringLiteral("算数");

// Builds the answers from the question's text, so that a caption on a button tells both its
// question and its kind: "一" gives "一の正答", "一の誤答A" and "一の誤答B".
TestQuestion question(const QString& text, const QString& explanation = {}) {
  return {text, text + QStringLiteral("の正答"), text + QStringLiteral("の誤答A"),
          text + QStringLiteral("の誤答B"), explanation};
}

using QuizWindow = QuizFixture;

TEST_F(QuizWindow, OneQuestionAnsweredRightOrWrongGivesFeedbackEndMessageAndOneResult) {
  const struct {
    bool right;
    const char* verdict;
    double rate;
    const char* rateText;
  } cases[] = {{true, "正解で～す。", 100, "100"}, {false, "残念！", 0, "0"}};
  useBook(kBookFile, {question(QStringLiteral("1+1は？"))});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.right ? "right" : "wrong");
    dialogs.clear();
    // Both cases share one data folder: the second pass starts with the row of the first and must
    // end with two.
    const int rowsBefore = results().size();
    const QDateTime before = QDateTime::currentDateTime();
    Feedback feedback;
    login(QStringLiteral("山田"), [&](TFormQ&) {
      EXPECT_EQ(formQ.windowTitle(), kBook);
      EXPECT_EQ(text("LabelQID"), QStringLiteral("1"));
      EXPECT_EQ(text("LabelQ"), QStringLiteral("1+1は？"));
      EXPECT_EQ(answerButton(rightButton())->text(), QStringLiteral("1+1は？の正答"));
      // This is the only question, so the quiz is over by the time the answer returns.
      feedback = c.right ? answerRight() : answerWrong();
      EXPECT_FALSE(formQ.isVisible()) << "the quiz window stays open after the last question";
    });
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_EQ(feedback.caption, kBook);
    EXPECT_EQ(feedback.verdict, QString::fromUtf8(c.verdict));
    EXPECT_EQ(feedback.mark, c.right ? QStringLiteral("○") : QStringLiteral("×"));
    // The window object outlives its closing, so the final counters can still be read here.
    EXPECT_EQ(text("EditCor"), c.right ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(text("EditMis"), c.right ? QStringLiteral("0") : QStringLiteral("1"));

    const QList<MessageRequest> messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, kBook);
    EXPECT_EQ(messages[0].text, QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は ") +
                                    QString::fromLatin1(c.rateText) + QStringLiteral("% でした。"));
    EXPECT_EQ(messages[0].icon, BoxIcon::None);
    EXPECT_EQ(messages[0].buttons, QList<BoxButton>{BoxButton::Ok});

    const QList<ResultRow> rows = results();
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    const ResultRow& row = rows.back();
    EXPECT_EQ(row.userId, ctx.currentUserId());
    EXPECT_EQ(row.bookName, kBook);
    // The last row is the one this pass added; its rate is exact, as one question gives only 0 or
    // 100.
    EXPECT_EQ(row.rate, c.rate);
    // The stored time may have lost its milliseconds.
    EXPECT_GE(row.when, before.addMSecs(-before.time().msec()));
    EXPECT_LE(row.when, after);
  }
}

TEST_F(QuizWindow, ExplanationIsShownOnlyAfterAnsweringAQuestionThatHasOne) {
  useBook(kBookFile, {question(QStringLiteral("説明あり"), QStringLiteral("これが解説")),
                      question(QStringLiteral("説明なし"))});
  login(QStringLiteral("山田"), [&](TFormQ&) {
    // Nothing may give the explanation away before the question is answered.
    EXPECT_FALSE(visible("LabelA"));
    EXPECT_FALSE(visible("LabelANS"));
    const Feedback withExplanation = answerRight();
    EXPECT_TRUE(withExplanation.explanationShown);
    EXPECT_EQ(withExplanation.explanation, QStringLiteral("これが解説"));

    // The next question hides it again, and an empty one never shows.
    EXPECT_EQ(text("LabelQ"), QStringLiteral("説明なし"));
    EXPECT_FALSE(visible("LabelA"));
    EXPECT_FALSE(visible("LabelANS"));
    EXPECT_FALSE(answerWrong().explanationShown);
  });
  // Two answers still make one result: 1 right of 2 is a rate of 50.
  EXPECT_EQ(results().size(), 1);
  EXPECT_EQ(results().front().rate, 50);
}

TEST_F(QuizWindow, ShowsEveryRowInOrderWithItsStoredNumberAndArrangedAnswers) {
  const QString path =
      useBook(kBookFile, {question(QStringLiteral("一")), question(QStringLiteral("二")),
                          question(QStringLiteral("三")), question(QStringLiteral("四"))});
  {  // Delete question 2: the numbers now have a gap.
    // The block ends the session, database and table before the quiz opens the same book.
    TSession session;
    session.AddPassword(TestDataFolder::wordHash());
    TDatabase database(session);
    database.setPath(folder.exeFolder());
    database.Open();
    TTable table(database);
    table.TableName = kBookFile;
    table.Open();
    table.Next();
    // Next has moved from question 1 to question 2; the check makes sure that the row deleted is
    // the intended one.
    ASSERT_EQ(table.AsInteger(0), 2);
    table.Delete();
  }

  QStringList numbers, places;
  login(QStringLiteral("山田"), [&](TFormQ&) {
    const QString expected[] = {QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("四")};
    for (int i = 0; i < 3; ++i) {
      numbers << text("LabelQID");
      places << text("LabelProgress");
      EXPECT_EQ(text("LabelQ"), expected[i]);
      // Given the button of the right answer, the captions of all three follow, so wrong answers
      // that changed places would be noticed too.
      const auto answers = arrangeAnswers(rightButton(), expected[i] + QStringLiteral("の正答"),
                                          expected[i] + QStringLiteral("の誤答A"),
                                          expected[i] + QStringLiteral("の誤答B"));
      for (int b = 1; b <= 3; ++b) EXPECT_EQ(answerButton(b)->text(), answers[b - 1]) << b;
      if (i == 1) {
        answerWrong();
      } else {
        answerRight();
      }
      if (i < 2) {  // the counters as they stand before the last answer ends the quiz
        EXPECT_EQ(text("EditCor"), QStringLiteral("1"));
        // Question 1 is answered right and question 2 wrong, so the mistakes equal i: 0 after the
        // first and 1 after the second, while the right answers stay at 1.
        EXPECT_EQ(text("EditMis"), QString::number(i));
      }
    }
  });
  // The stored numbers keep the gap left by question 2, whereas the places run on without one.
  EXPECT_EQ(numbers, (QStringList{"1", "3", "4"}));
  // The place in the book, beside the stored number.
  EXPECT_EQ(places, (QStringList{"1 / 3", "2 / 3", "3 / 3"}));
  ASSERT_EQ(results().size(), 1);
  // 2 right of 3 is 66.66…, kept and shown with one decimal as 66.7.
  EXPECT_EQ(results().front().rate, 66.7);
  EXPECT_EQ(dialogs.messages().back().text,
            QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は 66.7% でした。"));
}

// A book set to draw 2 of its 4 questions, shuffled: the window counts
// "n / 2", and the result and its kept answers are those of the 2 asked.
TEST_F(QuizWindow, ADrawnQuizShowsAndStoresOnlyTheQuestionsDrawn) {
  const QList<TestQuestion> questions{
      question(QStringLiteral("一")), question(QStringLiteral("二")),
      question(QStringLiteral("三")), question(QStringLiteral("四"))};
  const QString path = useBook(kBookFile, questions);
  TSession session;
  session.AddPassword(TestDataFolder::wordHash());
  // The settings are kept with the book and must be written before the login, which starts the
  // quiz that reads them.
  BookDraw::write(path, session, {2, true});

  QStringList asked;
  login(QStringLiteral("山田"), [&](TFormQ&) {
    EXPECT_EQ(text("LabelProgress"), QStringLiteral("1 / 2"));
    asked << text("LabelQ");
    answerRight();
    EXPECT_EQ(text("LabelProgress"), QStringLiteral("2 / 2"));
    asked << text("LabelQ");
    answerWrong();
  });
  EXPECT_EQ(asked.size(), 2);
  // Which two are drawn is left to chance, so the test asks only that they differ; the four texts
  // are all distinct.
  EXPECT_NE(asked[0], asked[1]);
  ASSERT_EQ(results().size(), 1);
  EXPECT_EQ(results().front().rate, 50);
  // One row is kept for each question asked, not for each of the book's 4.
  EXPECT_EQ(folder.rowCount(QStringLiteral("Kanswer.DB")), 2);
}

TEST_F(QuizWindow, ClosingInMidQuizStoresNothingAndTheNextQuizStartsAfresh) {
  useBook(kBookFile, sampleQuestions(3));
  // Both ways of closing must behave alike; the second pass also shows that nothing of the first
  // is left over.
  const struct {
    const char* how;
    std::function<void(TFormQ&)> close;
  } closings[] = {
      {"close box", [](TFormQ& q) { q.close(); }},
      {"Esc", [](TFormQ& q) { QTest::keyClick(&q, Qt::Key_Escape); }},
  };
  for (const auto& closing : closings) {
    SCOPED_TRACE(closing.how);
    login(QStringLiteral("山田"), [&](TFormQ& q) {
      // On the second pass the counters stood at 1 and 1 when the window was closed, so zeros here
      // prove that they were reset.
      EXPECT_EQ(text("EditCor"), QStringLiteral("0"));
      EXPECT_EQ(text("EditMis"), QStringLiteral("0"));
      EXPECT_EQ(text("LabelQID"), QStringLiteral("1"));
      answerRight();
      answerWrong();
      EXPECT_EQ(text("LabelQID"), QStringLiteral("3"));
      EXPECT_EQ(text("EditCor"), QStringLiteral("1"));
      EXPECT_EQ(text("EditMis"), QStringLiteral("1"));
      closing.close(q);
      EXPECT_FALSE(q.isVisible());
    });
  }
  // Neither a result nor an end message: a quiz broken off has no rate, although two of its three
  // questions were answered.
  EXPECT_TRUE(results().isEmpty());
  EXPECT_TRUE(dialogs.messages().isEmpty());
  // One showing for each login, so the window was not opened again after being closed.
  EXPECT_EQ(quizShows.count, 2);
}

TEST_F(QuizWindow, StoresABookNameLongerThan20BytesCutAtACharacterBoundary) {
  // "a" and eleven double-byte characters: 23 bytes; 20 would split one.
  const QString longName = QStringLiteral("aとても長い名前の問題集");
  useBook(longName + QStringLiteral(".kqb"), {question(QStringLiteral("問"))});
  login(QStringLiteral("山田"), [&](TFormQ&) { answerRight(); });
  ASSERT_EQ(results().size(), 1);
  // One byte for "a" and two for each of the nine characters kept make 19; a tenth would make 21,
  // over the limit of 20.
  EXPECT_EQ(results().front().bookName, QStringLiteral("aとても長い名前の問"));
  EXPECT_EQ(cp932::byteLength(results().front().bookName), 19);
}

// A result that cannot be stored is not lost: the quiz ends as usual, the
// box says where the result is kept, and the next finished quiz stores it
// first.
TEST_F(QuizWindow, AResultThatCannotBeStoredIsKeptAndTheNextQuizStoresIt) {
  const QString record = folder.path(QStringLiteral("Krecord.DB"));
  // The file beside the results where quizzes wait until they can be stored.
  const QString pending = PendingResults::inDataFolder(folder.exeFolder()).filePath();
  const struct {
    const char* what;
    std::function<void()> breakResults;
  } faults[] = {
      {"garbage file",
       [&] {
         QFile file(record);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write(QByteArray(4096, '\x5a'));
       }},
      {"table without EDate",  // the row cannot be completed: no half row may stay
       [&] {
         ASSERT_TRUE(QFile::remove(record));
         TableLayout layout = Layouts::record();
         layout.fields.removeIf([](const FieldDef& f) { return f.name == Col::EDate; });
         TableFile::create(record, layout);
       }},
  };
  useBook(kBookFile, {question(QStringLiteral("問"))});
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    fault.breakResults();
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared afterwards, so even a partly written row would be noticed. It is
    // closed again before the quiz tries to use it.
    const QByteArray bytesBefore = file.readAll();
    file.close();
    dialogs.clear();

    bool closedByItself = false;
    login(QStringLiteral("山田"), [&](TFormQ& q) {
      answerRight();
      // Noted inside the callback, because the login closes a window that is still open and would
      // hide the difference.
      closedByItself = !q.isVisible();
    });
    EXPECT_TRUE(closedByItself);

    const QList<MessageRequest> messages = dialogs.messages();
    // The end message comes first as usual, then the error box, which must name both the table
    // that failed and the file that holds the result.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("終わりです。")));
    EXPECT_EQ(messages[1].icon, BoxIcon::Error);
    EXPECT_TRUE(messages[1].text.contains(record)) << messages[1].text.toStdString();
    EXPECT_TRUE(messages[1].text.contains(pending)) << messages[1].text.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytesBefore) << "the result table was changed";
    file.close();
    // Read by a new object from the file itself. Exactly one result is expected on each pass,
    // because the second quiz of the pass before has emptied the file.
    const QList<FinishedQuiz> kept = PendingResults(pending).load();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].userId, ctx.currentUserId());
    EXPECT_EQ(kept[0].bookName, kBook);
    EXPECT_EQ(kept[0].rate, 100);

    // With the table sound again, the next quiz stores both, in order.
    ASSERT_TRUE(QFile::remove(record));
    TableFile::create(record, Layouts::record());
    dialogs.clear();
    login(QStringLiteral("山田"), [&](TFormQ&) { answerWrong(); });
    // Only the end message: storing the waiting result along with the new one shows no box of its
    // own.
    EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.messageTexts().join('\n').toStdString();
    const QList<ResultRow> rows = results();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].rate, 100);
    // The waiting result keeps the time at which its quiz finished, not the time at which it was
    // at last stored.
    EXPECT_EQ(rows[0].when, kept[0].finishedAt);
    EXPECT_EQ(rows[1].rate, 0);
    // The file must be gone, or the next quiz would store the same result again.
    EXPECT_FALSE(QFile::exists(pending));
  }
}

// The results table keeps book names in code page 932: a book whose name has
// no such form is refused when it is chosen, and the current book stays.
TEST_F(QuizWindow, ABookWhoseNameTheResultsCannotHoldIsRefusedWhenChosen) {
  const QString current = useBook(kBookFile, {question(QStringLiteral("問"))});
  const QString path =
      folder.addBook(QStringLiteral("算数😀.kqb"), {question(QStringLiteral("問"))});
  // Called directly and not through useBook, which expects the book to be accepted and clears the
  // messages this test reads.
  SelectBook(ctx, nullptr, path);
  ASSERT_EQ(dialogs.messages().size(), 1);
  const MessageRequest box = dialogs.messages().front();
  EXPECT_EQ(box.icon, BoxIcon::Error);
  EXPECT_EQ(box.text, QStringLiteral("この問題集は選べません。問題集名「算数😀」の") +
                          cp932::unmappableMessage(U'😀'));
  // The refusal leaves path, name and start button as the first book set them.
  EXPECT_EQ(ctx.book().path(), current);
  EXPECT_EQ(ctx.book().name(), kBook);
  EXPECT_TRUE(ctx.book().startEnabled());
}

TEST_F(QuizWindow, AMissingBookReachesTheExceptionBoxAndTheWindowCanBeClosed) {
  const QString path = useBook(kBookFile, {question(QStringLiteral("問"))});
  // The book disappears between the login's look at it and the quiz window:
  // simulate by opening the window directly on a removed book.
  ASSERT_TRUE(QFile::remove(path));
  bool shown = false;
  // The window stays open when its book can't be read, so the handler has to close it; otherwise
  // exec would not return.
  ModalDriver::whenShown(QStringLiteral("FormQ"), [&](QWidget*) {
    shown = true;
    EXPECT_TRUE(formQ.isVisible());
    QTest::mouseClick(answerButton(1), Qt::LeftButton);  // nothing to judge
    formQ.close();
  });
  formQ.exec();
  EXPECT_TRUE(shown);
  // One box for the failed opening and none for the click: a button pressed with no question shown
  // does nothing visible.
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Stop);
  EXPECT_TRUE(results().isEmpty());
}

TEST_F(QuizWindow, ABookWithoutRowsAtOpeningEndsTheQuizWithoutARate) {
  // The login refuses an empty book; should it lose its rows in between, the
  // window closes again at once, with no rate and no result.
  useBook(kBookFile, {});
  // No handler is registered to close the window, so the test gets past this line only if the
  // window closes itself.
  formQ.exec();  // returns on its own
  EXPECT_FALSE(formQ.isVisible());
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("問題が作成されていません。"));
  EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Error);
  EXPECT_TRUE(results().isEmpty());
}

// A source like a database server's: it arranges the answers its own way
// and tells what the buttons carried only in the verdict.
class JudgedElsewhere : public QuizSource {
 public:
  // Serves two questions and then none, which ends the quiz. The ids 41 and 42 differ from the
  // places 1 and 2, so a window that mixed them up would fail.
  std::optional<PresentedQuestion> next() override {
    if (served_ == 2) return std::nullopt;
    ++served_;
    return PresentedQuestion{served_,
                             2,
                             40 + served_,
                             QStringLiteral("遠くの問%1").arg(served_),
                             {QStringLiteral("誤B"), QStringLiteral("正"), QStringLiteral("誤A")}};
  }
  // The kinds stand in the order of the captions from next: button 1 is the second wrong answer, 2
  // the right one and 3 the first wrong one. Only the first question has an explanation, so both
  // cases of the feedback are covered.
  Verdict judge(int button) override {
    return {button,
            {AnswerKind::SecondWrong, AnswerKind::Right, AnswerKind::FirstWrong},
            served_ == 1 ? QStringLiteral("遠くの解説") : QString()};
  }

 private:
  // Questions handed out so far, which is also the place of the one being shown; judge relies on
  // it to know which question it is judging.
  qint64 served_ = 0;
};

// The same windows run a quiz whose questions come from and are judged by
// another source; its result and answers are stored as the book's are.
TEST_F(QuizWindow, RunsOnASourceThatArrangesAndJudgesElsewhere) {
  useBook(kBookFile, {question(QStringLiteral("本の問"))});
  // Replaces the book as the origin of the questions; the chosen book still gives the quiz its
  // name.
  formQ.setSourceMaker([] { return std::make_unique<JudgedElsewhere>(); });
  // No login runs here, so the user the result is stored under is set by hand.
  ctx.setCurrentUserId(5);
  QStringList shown;
  Feedback wrong, right;
  ModalDriver::whenShown(QStringLiteral("FormQ"), [&](QWidget*) {
    shown << text("LabelProgress") + ' ' + text("LabelQID") + ' ' + text("LabelQ") + ' ' +
                 answerButton(2)->text();
    // The buttons are given by number, as rightButton can only ask a local source: 3 carries a
    // wrong answer and 2 the right one.
    wrong = answer(3);
    shown << text("LabelProgress") + ' ' + text("LabelQ");
    right = answer(2);
  });
  formQ.exec();
  formQ.setSourceMaker({});

  EXPECT_EQ(shown, (QStringList{QStringLiteral("1 / 2 41 遠くの問1 正"),
                                QStringLiteral("2 / 2 遠くの問2")}));
  EXPECT_EQ(wrong.verdict, QStringLiteral("残念！"));
  EXPECT_TRUE(wrong.explanationShown);
  EXPECT_EQ(wrong.explanation, QStringLiteral("遠くの解説"));
  EXPECT_EQ(right.verdict, QStringLiteral("正解で～す。"));
  EXPECT_FALSE(right.explanationShown);
  ASSERT_EQ(results().size(), 1);
  EXPECT_EQ(results()[0].userId, 5);
  // One wrong and one right of 2 give 50, counted from the verdicts of the source.
  EXPECT_EQ(results()[0].rate, 50);
  EXPECT_EQ(folder.rowCount(QStringLiteral("Kanswer.DB")), 2);
}

}  // namespace
