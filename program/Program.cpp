#include "Program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>

#include "Boxes.h"
#include "DataFolderDialog.h"
#include "FirstRun.h"
#include "Guarded.h"
#include "Login.h"
#include "Look.h"
#include "ProgramInfo.h"
#include "ResultKeeper.h"
#include "SampleQuestions.h"
#include "WordChange.h"

namespace {

// The application's title (not its display name: Qt would append that to
// every window caption), the desktop entry its windows belong to, the
// Japanese fonts, and Qt's own Japanese texts for standard buttons and file
// dialogs whatever the system locale is. Qt's user-wide settings go to
// `qtUserSettings`.
bool prepareApplication(QTranslator& qtTranslator, const QString& qtUserSettings) {
  QApplication::setApplicationName(Boxes::kAppTitle);
  QGuiApplication::setDesktopFileName(ProgramInfo::desktopId());
  if (!qtUserSettings.isEmpty())
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, qtUserSettings);
  Look::registerFontSubstitutions();
  if (qtTranslator.load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);
  return true;
}

}  // namespace

Program::Program(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs)
    : ctx((prepareApplication(qtTranslator_, qtUserSettings_.path()), exeFolder), settingsFile,
          dialogs),
      formMenu(ctx) {}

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
  if (!prepareDataFolder()) return false;
  const QString server = ctx.settings().serverConnection();
  if (!server.isEmpty()) {
    classroom = std::make_unique<ClassroomSession>(ctx, server);
    formMenu.setBookChooser([this] { classroom->chooseBook(&formMenu); });
  }
  if (!formMenu.startUp()) return false;
  // Results an earlier run could not store are stored now; those that still
  // cannot be stay pending for the next chance.
  ResultKeeper keeper(ctx.session(), ctx.exeFolder());
  keeper.storePending();
  if (!keeper.setAside().isEmpty())
    Boxes::error(ctx.dialogs(), nullptr, setAsideMessage(keeper.setAside(), keeper.setAsideFile()));
  if (classroom) classroom->finishPending();
  return true;
}

bool Program::prepareDataFolder() {
  const FirstRun::Need need = FirstRun::check(ctx.exeFolder(), ctx.settings());
  if (need == FirstRun::Need::Nothing) return true;
  QList<DataFolder::Question> sample;
  if (!guarded(ctx.dialogs(), nullptr, [&] { sample = SampleQuestions::load(); })) return false;
  DataFolderDialog dialog(need, ctx.exeFolder(), ctx.settings(), sample, ctx.dialogs());
  return dialog.exec() == QDialog::Accepted;
}

Program::ModalWindows& Program::Windows::get() {
  if (!windows_) {
    windows_.emplace(ctx_);
    if (prepare_) prepare_(*windows_);
  }
  return *windows_;
}

void Program::createWindows() {
  if (classroom)
    windows.onBuilt([this](ModalWindows& made) {
      made.FormQ.setSourceMaker([this] { return classroom->startQuiz(); });
      made.FormQ.setReviewMaker([this](int limit) { return classroom->startReview(limit); });
      made.FormQ.setResultSink(
          [this](const QuizModel& quiz) { return classroom->finishQuiz(quiz); });
    });
  formMenu.setStartAction([this] {
    ButtonStartClick(
        ctx, &formMenu, windows->FormQ, [this] { windows->FormM.exec(); }, classroom.get());
  });
}

void Program::show() { formMenu.show(); }
