#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "AnswerKind.h"
#include "AppContext.h"
#include "FormQ.h"
#include "FormRes.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"

class QPushButton;

// One row of Krecord.DB.
// The book file most quiz tests use.
inline const QString kBookFile = QStringLiteral("算数.kqb");

struct ResultRow {
  qint64 userId = 0;
  QString bookName;
  double rate = 0;
  QDateTime when;
};

// What the feedback dialog and the quiz window showed while the dialog was up.
struct Feedback {
  bool shown = false;
  QString caption;
  QString verdict;
  QString mark;                   // ○ or ×
  bool explanationShown = false;  // LabelA and LabelANS visible
  QString explanation;
};

// Counts how often a window was shown.
class ShowCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A fresh data folder, scripted dialogs, the shared state and the two quiz
// windows, as the program wires them, with the review of mistakes turned off
// ([Quiz] Review) unless a test turns it on.
class QuizFixture : public ::testing::Test {
 protected:
  QuizFixture();
  void TearDown() override;

  // Adds a book and makes it the current book, as the main window would.
  QString useBook(const QString& fileName, const QList<TestQuestion>& questions);

  // Logs in with `name` (nothing: the prompt is cancelled). When the quiz
  // window shows, `duringQuiz` runs inside its modal loop; afterwards the
  // window is closed if it is still open.
  void login(const std::optional<QString>& name,
             const std::function<void(TFormQ&)>& duringQuiz = {});

  // Clicks answer button `position` (1..3) and closes the feedback dialog,
  // recording what was shown while it was up.
  Feedback answer(int position);
  Feedback answerRight() { return answer(rightButton()); }
  Feedback answerWrong() { return answer(rightButton() % 3 + 1); }
  // The button carrying the right answer of the question shown, as the
  // book's own source drew it.
  int rightButton() const;
  // The button carrying answer `kind` of the question shown.
  int buttonOf(AnswerKind kind) const;
  Feedback answerWith(AnswerKind kind) { return answer(buttonOf(kind)); }

  QPushButton* answerButton(int position);
  QString text(const char* objectName) const;  // a label's or edit box's text
  bool visible(const char* objectName) const;

  QList<ResultRow> results() const;
  int userRows() const { return folder.rowCount(QStringLiteral("Kuser.DB")); }

  TestDataFolder folder;
  ScriptedDialogs dialogs;
  AppContext ctx{folder.exeFolder(), folder.settingsFile(), dialogs};
  TFormRes formRes;
  TFormQ formQ{ctx, formRes};
  ShowCounter quizShows;
  int maintenanceCalls = 0;
};
