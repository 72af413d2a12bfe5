#include "Program.h"

#include <QApplication>
#include <QLibraryInfo>

#include "Boxes.h"
#include "Guarded.h"
#include "Login.h"
#include "Look.h"
#include "ResultKeeper.h"
#include "WordChange.h"

namespace {

// The application's title (not its display name: Qt would append that to
// every window caption), the Japanese fonts, and Qt's own Japanese texts for
// standard buttons and file dialogs whatever the system locale is.
bool prepareApplication(QTranslator& qtTranslator) {
  QApplication::setApplicationName(Boxes::kAppTitle);
  Look::registerFontSubstitutions();
  if (qtTranslator.load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);
  return true;
}

}  // namespace

Program::Program(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs)
    : ctx((prepareApplication(qtTranslator_), exeFolder), settingsFile, dialogs), formMenu(ctx) {}

bool Program::start() {
  if (!startUp()) return false;
  createWindows();
  show();
  return true;
}

bool Program::startUp() {
  // A change of the maintenance word cut off part-way is finished before any
  // protected table is opened; an error reaches the exception box and the
  // start-up goes on.
  guarded(ctx.dialogs(), nullptr,
          [this] { WordChange::finishInterrupted(ctx.exeFolder(), ctx.settings()); });
  const QString server = ctx.settings().serverConnection();
  if (!server.isEmpty()) {
    classroom = std::make_unique<ClassroomSession>(ctx, server);
    formMenu.setBookChooser([this] { classroom->chooseBook(&formMenu); });
  }
  if (!formMenu.startUp()) return false;
  // Results an earlier run could not store are stored now; those that still
  // cannot be stay pending for the next chance.
  ResultKeeper(ctx.session(), ctx.exeFolder()).storePending();
  if (classroom) classroom->finishPending();
  return true;
}

void Program::createWindows() {
  windows.emplace(ctx);
  if (classroom) {
    windows->FormQ.setSourceMaker([this] { return classroom->startQuiz(); });
    windows->FormQ.setResultSink(
        [this](const QuizModel& quiz) { return classroom->finishQuiz(quiz); });
  }
  formMenu.setStartAction([this] {
    ButtonStartClick(
        ctx, &formMenu, windows->FormQ, [this] { windows->FormM.exec(); }, classroom.get());
  });
}

void Program::show() { formMenu.show(); }
