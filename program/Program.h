#pragma once

#include <QTemporaryDir>
#include <QTranslator>
#include <functional>
#include <memory>
#include <optional>

#include "AppContext.h"
#include "ClassroomSession.h"
#include "FormEdit.h"
#include "FormM.h"
#include "FormMenu.h"
#include "FormQ.h"
#include "FormRes.h"
#include "FormScore.h"
#include "FormUser.h"

// One run of the program: the application's title, fonts and translations,
// the shared state, and every window created once in the program's order
// (the main window at start, the others at their first use), with the main
// window's start button attached to the login; in classroom
// mode the same windows work on the classroom server. main() runs it;
// benchmarks and end-to-end tests run the same thing in their own process.
// Create it after the QApplication.
class Program {
  // First, so that they exist before the windows are made. Qt's own user-wide
  // settings (QtProject.conf, where Qt's file dialog keeps its history and
  // last folder) go to this scratch folder, removed when the run ends: the
  // program remembers only what its settings file holds.
  QTemporaryDir qtUserSettings_;
  QTranslator qtTranslator_;

 public:
  // The windows behind the main one, in the order they are created. FormQ and
  // FormM only keep the addresses of the windows created after them and use
  // them when their buttons are clicked.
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

  // The windows behind the main one, made together, in their order, the
  // first time any of them is asked for (`windows->FormQ`), and kept for the
  // rest of the run. None of them is seen before the start button is
  // clicked, so start-up does not pay for building them.
  class Windows {
   public:
    explicit Windows(AppContext& ctx) : ctx_(ctx) {}
    ModalWindows* operator->() { return &get(); }
    ModalWindows& operator*() { return get(); }
    bool built() const { return windows_.has_value(); }
    // Runs once, on the windows just made (classroom mode hooks the quiz).
    void onBuilt(std::function<void(ModalWindows&)> prepare) { prepare_ = std::move(prepare); }

   private:
    ModalWindows& get();

    AppContext& ctx_;
    std::optional<ModalWindows> windows_;
    std::function<void(ModalWindows&)> prepare_;
  };

  // `exeFolder` is the executable's folder (the data folder), `settingsFile`
  // the settings file's full path.
  Program(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs);

  // The start-up checks, the start button wired and the main window shown; false
  // when a shared table is missing, or the user cancelled making the data
  // folder, and the program must end (exit code 0) without showing any
  // window.
  bool start();

  // start() in its three steps. startUp() first finishes a change of the
  // maintenance word that was cut off (WordChange::finishInterrupted), then
  // lets the user make the data folder or configure its word again when it
  // needs that (FirstRun, DataFolderDialog). createWindows() wires the start
  // button to the other windows, which are made when it is first clicked.
  bool startUp();
  void createWindows();
  void show();

  AppContext ctx;
  TFormMenu formMenu;
  Windows windows{ctx};
  // Classroom mode, when [Server] Connection is set at start-up.
  std::unique_ptr<ClassroomSession> classroom;

 private:
  bool prepareDataFolder();
};
