#pragma once

#include <QTranslator>
#include <optional>

#include "AppContext.h"
#include "FormEdit.h"
#include "FormM.h"
#include "FormMenu.h"
#include "FormQ.h"
#include "FormRes.h"
#include "FormScore.h"
#include "FormUser.h"

// What app/main.cpp does before its event loop, step for step, so that a
// benchmark can measure the program's own windows in its own process. Keep it
// in step with main.cpp. Create after the QApplication.
class ProgramCopy {
  // First, so that it exists before the windows are made (as in main.cpp).
  QTranslator qtTranslator_;

 public:
  // The windows behind the main one, in main.cpp's order.
  struct ModalWindows {
    explicit ModalWindows(AppContext& ctx)
        : FormQ(ctx, FormRes),
          FormM(ctx, &FormScore, &FormEdit, &FormUser),
          FormScore(ctx),
          FormEdit(ctx),
          FormUser(ctx) {}
    TFormQ FormQ;
    TFormRes FormRes;
    TFormM FormM;
    TFormScore FormScore;
    TFormEdit FormEdit;
    TFormUser FormUser;
  };

  // `exeFolder` and `settingsFile` stand for the executable's folder and its
  // settings file.
  ProgramCopy(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs);

  // The start-up checks, the other windows and the main window shown; false
  // when the program would have ended at start-up.
  bool start();

  // start() in its three steps.
  bool startUp();
  void createWindows();
  void show();

  AppContext ctx;
  TFormMenu formMenu;
  std::optional<ModalWindows> windows;
};
