#pragma once

#include <QDialog>
#include <memory>

#include "ItemAnalysis.h"
#include "ReportOutput.h"

class AppContext;
class QModelIndex;
class QuestionStatsModel;
class TFormEdit;
namespace Ui {
class QuestionAnalysisWindow;
}

// The question analysis of one book, chosen among the books that have
// results (the current book first chosen): the summary above, one row per
// question below, likely faulty questions tinted with their reasons.
// Double-clicking a question of the current book opens it in the book
// editor. The current book's questions are its file's; for other books they
// are the texts their answers last showed.
class QuestionAnalysisWindow : public QDialog {
  Q_OBJECT

 public:
  // `editor` may be null: double-clicking then opens nothing.
  QuestionAnalysisWindow(AppContext& ctx, TFormEdit* editor, QWidget* parent = nullptr);
  ~QuestionAnalysisWindow() override;

  const ItemAnalysis::BookStats& stats() const { return stats_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillBookList();
  void analyse();
  void openQuestion(const QModelIndex& index);
  bool chosenBookIsCurrent() const;
  ReportSheet sheet();

  AppContext& ctx_;
  TFormEdit* editor_;
  std::unique_ptr<Ui::QuestionAnalysisWindow> ui_;
  QuestionStatsModel* model_;
  ItemAnalysis::BookStats stats_;
  ReportOutput output_;
  bool centred_ = false;
};
