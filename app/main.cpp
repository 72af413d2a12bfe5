// コルベラ: a three-choice quiz program.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "AppContext.h"
#include "BookPath.h"
#include "Boxes.h"
#include "FormEdit.h"
#include "FormM.h"
#include "FormMenu.h"
#include "FormQ.h"
#include "FormRes.h"
#include "FormScore.h"
#include "FormUser.h"
#include "Login.h"
#include "Look.h"
#include "QtDialogs.h"

namespace {

// The windows behind the main one, created once for the whole run in this
// order and shown modally when asked for.
struct ModalWindows {
  explicit ModalWindows(AppContext& ctx)
      : FormQ(ctx, FormRes), FormM(ctx, &FormScore, &FormEdit, &FormUser), FormScore(ctx),
        FormEdit(ctx), FormUser(ctx) {}

  // FormQ and FormM only keep the addresses of the windows created after
  // them; they use them when their buttons are clicked.
  TFormQ FormQ;
  TFormRes FormRes;
  TFormM FormM;
  TFormScore FormScore;
  TFormEdit FormEdit;
  TFormUser FormUser;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The application title. (Not the display name: Qt would append that to
  // every window caption.)
  QApplication::setApplicationName(Boxes::kAppTitle);
  Look::registerFontSubstitutions();

  // Standard buttons and file dialogs speak Japanese whatever the system
  // locale is.
  QTranslator qtTranslator;
  if (qtTranslator.load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  QtDialogs dialogs;
  AppContext ctx(QApplication::applicationDirPath(),
                 settingsFilePath(QApplication::applicationFilePath()), dialogs);

  TFormMenu formMenu(ctx);
  if (!formMenu.startUp()) return 0;
  ModalWindows windows(ctx);
  formMenu.setStartAction([&] {
    ButtonStartClick(ctx, &formMenu, windows.FormQ, [&] { windows.FormM.exec(); });
  });
  formMenu.show();
  app.exec();
  return 0;
}
