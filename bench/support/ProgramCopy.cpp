/*
 * Builds the application's context and main menu, then the windows behind it, in steps that can be
 * run and timed singly. startUp comes first, and createWindows and show follow only if it
 * succeeds.
 */
#include "ProgramCopy.h"

#include <QApplication>
#include <QLibraryInfo>

#include "Boxes.h"
#include "Login.h"
#include "Look.h"

namespace {

// main.cpp's steps between the QApplication and the AppContext.
bool prepareApplication(QTranslator& qtTranslator) {
  QApplication::setApplicationName(Boxes::kAppTitle);
  Look::registerFontSubstitutions();
  if (qtTranslator.load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);
  return true;
}

}  // namespace

// The comma operator runs prepareApplication before ctx is constructed; qtTranslator_ is declared
// ahead of ctx, so it already exists.
ProgramCopy::ProgramCopy(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs)
    : ctx((prepareApplication(qtTranslator_), exeFolder), settingsFile, dialogs), formMenu(ctx) {}

bool ProgramCopy::start() {
  if (!startUp()) return false;
  createWindows();
  show();
  return true;
}

bool ProgramCopy::startUp() { return formMenu.startUp(); }

void ProgramCopy::createWindows() {
  windows.emplace(ctx);
  // The action captures this and looks up the windows at each click, so the object must outlive
  // the menu's use of it.
  formMenu.setStartAction([this] {
    ButtonStartClick(ctx, &formMenu, windows->FormQ, [this] { windows->FormM.exec(); });
  });
}

void ProgramCopy::show() { formMenu.show(); }
