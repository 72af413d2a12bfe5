#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "../quiz/UserDataLocation.h"
#include "ClassroomClient.h"
#include "Program.h"
#include "ScriptedDialogs.h"
#include "TestCluster.h"
#include "TestDataFolder.h"

class QPushButton;
class QWidget;

// What the feedback dialog said of one answer.
struct ServerFeedback {
  bool shown = false;
  QString verdict;
  QString mark;
};

// The whole program on a data folder of its own whose settings name the
// test's classroom server, with scripted platform dialogs and a user data
// location of its own (where pending quizzes are kept).
class ClassroomTest : public ServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds `key`=`value` to the settings file's [Server] section.
  void setServer(const QString& key, const QString& value);
  // Publishes `count` questions as `name` through the teacher's login.
  QList<Classroom::BookRow> publish(const QString& name, int count);

  // Starts a program run on the folder (after the settings are written).
  void startProgram();
  QPushButton* mainButton(const char* name) const;
  QString shownBook() const;
  // "問題集の選択": picks `name` in the list of published books by keyboard.
  void chooseBook(const QString& name);
  // "開始" with `name` typed; `duringQuiz` runs inside the quiz window.
  void login(const QString& name, const std::function<void(QWidget*)>& duringQuiz);
  // Presses key 1, 2 or 3 in the quiz window and closes the feedback by
  // Enter. With `expectFeedback` false, no feedback is waited for.
  ServerFeedback pressAnswerKey(QWidget* formQ, int position, bool expectFeedback = true);
  // The button carrying the right answer of `place` in the quiz started
  // last, read on the server by the set-up's own login.
  int rightButton(int place) const;

  qint64 count(const char* sql) const;

  UserDataLocation userData;
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  std::optional<Program> program;
};
