#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>

#include "AppContext.h"
#include "BookRows.h"
#include "DBEdit.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "FormEdit.h"
#include "ModalDriver.h"
#include "ScriptedDialogs.h"
#include "SelectBook.h"
#include "TestDataFolder.h"
#include "TypeText.h"

// A book row as bookRows() gives it.
inline QStringList row(int id, const QString& question, const QString& correct,
                       const QString& mistake1, const QString& mistake2,
                       const QString& explanation) {
  return {QString::number(id), question, correct, mistake1, mistake2, explanation};
}

// Row `id` of sampleQuestions as the book file holds it.
inline QStringList sampleRow(int id) {
  const TestQuestion q = sampleQuestions(id).back();
  return row(id, q.question, q.correct, q.mistake1, q.mistake2, q.explanation);
}

// Row `id` of sampleQuestions as the controls show it (see EditorTest::shown).
inline QStringList sampleShown(int id) {
  const QStringList r = sampleRow(id);
  return {r[0], r[1], r[5], r[2], r[3], r[4]};
}

// The editor window on a fresh data folder, with the current book chosen
// through SelectBook as the program does.
class EditorTest : public ::testing::Test {
 protected:
  TestDataFolder data;
  ScriptedDialogs dialogs;
  AppContext ctx{data.exeFolder(), data.settingsFile(), dialogs};
  std::unique_ptr<TFormEdit> form;

  void TearDown() override {
    if (form) form->close();
    ModalDriver::closeAll();
  }

  // Makes `bookPath` current and shows the editor on it.

 public:  // used by the cases' actions too
  void openOn(const QString& bookPath) {
    SelectBook(ctx, nullptr, bookPath);
    if (!form) form = std::make_unique<TFormEdit>(ctx);
    form->show();
  }
  QString openBook(int questions, const QString& fileName = QStringLiteral("book.kqb")) {
    const QString path = data.addBook(fileName, sampleQuestions(questions));
    openOn(path);
    return path;
  }

  TDBEdit* edit(const char* name) const { return form->findChild<TDBEdit*>(QLatin1String(name)); }
  TDBMemo* memo(const char* name) const { return form->findChild<TDBMemo*>(QLatin1String(name)); }
  QPushButton* nav(const char* name) const {
    return form->findChild<QPushButton*>(QLatin1String(name));
  }
  void click(const char* navButton) const {
    QPushButton* button = nav(navButton);
    ASSERT_NE(button, nullptr) << navButton;
    ASSERT_TRUE(button->isEnabled()) << navButton;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Enabled states of the ten navigator buttons, left to right, as "1" and "0".
  QString navStates() const {
    QString states;
    for (const char* name : {"NavFirst", "NavPrior", "NavNext", "NavLast", "NavInsert", "NavDelete",
                             "NavEdit", "NavPost", "NavCancel", "NavRefresh"})
      states += nav(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
  }
  // What the controls show: QuestionID, Question, CorrectAnswer, Correct,
  // Mistake1, Mistake2.
  QStringList shown() const {
    return {edit("DBEdit1")->text(), memo("DBMemo1")->toPlainText(), memo("DBMemo2")->toPlainText(),
            edit("DBEdit2")->text(), edit("DBEdit3")->text(),        edit("DBEdit4")->text()};
  }
  TTable::State state() const { return form->source().state(); }
};
