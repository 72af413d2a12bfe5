#pragma once

#include <QDialog>
#include <QLocale>
#include <QStringList>
#include <memory>

#include "ReportOutput.h"
#include "ReportQueries.h"
#include "TQuery.h"

class AppContext;
class QueryModel;
namespace Ui {
class ResultReport;
}

// The window shared by the two result reports: a drop-down list of every book
// that has results (ComboBox1) and a grid of the chosen book's results
// (DBGrid1), with buttons below that save the grid as CSV and print it. The
// reports differ only in what ReportLayout says.
class ResultReport : public QDialog {
  Q_OBJECT

 public:
  struct ReportLayout {
    QString objectName;
    QString caption;
    ReportQueries::Order order = ReportQueries::Order::ByRate;
    int comboLeft = 0;
    // Column widths in digits.
    int userNameDigits = 0;
    int rateDigits = 0;
    int dateDigits = 0;
  };

  ResultReport(AppContext& ctx, const ReportLayout& layout, QWidget* parent = nullptr);
  ~ResultReport() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // The grid takes what the window gains or loses; the buttons stay below it.
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Each showing: reopen the results with the book chosen last (none at the
  // first showing), refill the book list and apply its first entry.
  void FormShow();
  // The user picked another entry of ComboBox1.
  void ComboBox1Change();
  // Shows the results of the book selected in ComboBox1.
  void applySelectedBook();
  QString dataFolder() const;
  ReportSheet sheet();

  std::unique_ptr<Ui::ResultReport> ui_;
  AppContext& ctx_;
  const QLocale locale_;
  TQuery results_;
  QueryModel* model_ = nullptr;
  ReportOutput output_;
  bool centred_ = false;
};
