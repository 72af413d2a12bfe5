#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

#include "DataFolder.h"
#include "FirstRun.h"

class Dialogs;
class Settings;

namespace Ui {
class DataFolderDialog;
}

// Shown at start-up when the data folder must be made, or its maintenance
// word configured again (FirstRun::check), so that no terminal is needed:
// asks for the word (hidden; twice for a new word) and makes what is needed
// with FirstRun::prepare. A refused word is told in an error box and asked
// again; the dialog is accepted once the folder is ready, and rejected when
// the user cancels, having made nothing.
class DataFolderDialog : public QDialog {
  Q_OBJECT

 public:
  DataFolderDialog(FirstRun::Need need, const QString& folder, Settings& settings,
                   QList<DataFolder::Question> sample, Dialogs& dialogs, QWidget* parent = nullptr);
  ~DataFolderDialog() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ButtonOkClick();

  std::unique_ptr<Ui::DataFolderDialog> ui_;
  FirstRun::Need need_;
  QString folder_;
  Settings& settings_;
  QList<DataFolder::Question> sample_;
  Dialogs& dialogs_;
};
