/*
 * Shows the question statistics of one book and keeps them in step with the chosen book, the
 * answers read and edits made from here. Each showing refills the book list and then runs analyse,
 * which also runs when another book is chosen and after the editor closes. Analyse reads through a
 * ReportData, sums the quizzes into stats_, and passes the result to the grid's model and the
 * summary label. Export and printing take their content from those two widgets, so they match what
 * is on screen.
 */
#include "QuestionAnalysisWindow.h"

#include <QDir>
#include <QHeaderView>
#include <QShowEvent>
#include <QSignalBlocker>

#include "AnswerRecords.h"
#include "AppContext.h"
#include "BookBulk.h"
#include "Boxes.h"
#include "FormEdit.h"
#include "Guarded.h"
#include "Look.h"
#include "QuestionStatsModel.h"
#include "ReportData.h"
#include "ReportLists.h"
#include "Settings.h"
#include "ui_QuestionAnalysisWindow.h"

namespace {
const QString kAnalysisCaption = QStringLiteral("問題別分析");
}

// The output gets a callback instead of a finished sheet, so a sheet is built from the grid as it
// stands when one is asked for.
QuestionAnalysisWindow::QuestionAnalysisWindow(AppContext& ctx, TFormEdit* editor, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      editor_(editor),
      ui_(std::make_unique<Ui::QuestionAnalysisWindow>()),
      model_(new QuestionStatsModel(this)),
      output_(
          ctx.dialogs(), this, [this] { return sheet(); },
          WriteTarget(ctx.exeFolder(), ctx.settings().filePath())) {
  ui_->setupUi(this);
  Look::setFont(this, 12);
  ui_->GridQuestions->setModel(model_);
  ui_->GridQuestions->verticalHeader()->hide();
  ui_->GridQuestions->verticalHeader()->setDefaultSectionSize(
      ui_->GridQuestions->fontMetrics().height() + 6);
  ui_->GridQuestions->horizontalHeader()->setStretchLastSection(true);
  connect(ui_->ComboBook, &QComboBox::currentIndexChanged, this, [this] { analyse(); });
  connect(ui_->GridQuestions, &QTableView::doubleClicked, this,
          &QuestionAnalysisWindow::openQuestion);
  output_.attach(ui_->ButtonCsv, ui_->ButtonPrint);

  // What a screen reader says of each control. The window itself is named by
  // its title, which names the book.
  setAccessibleDescription(QStringLiteral("問題集の問題ごとの分析"));
  ui_->ComboBook->setAccessibleName(ui_->LabelBook->text());
  ui_->ComboBook->setAccessibleDescription(QStringLiteral("分析する問題集を選びます"));
  ui_->GridQuestions->setAccessibleName(QStringLiteral("問題ごとの分析"));
  ui_->GridQuestions->setAccessibleDescription(
      QStringLiteral("問題ごとの解答数、正答率、今日の予想正答率、誤答の選ばれた数、識別力、平均時"
                     "間。ダブルクリックで編集"));
}

QuestionAnalysisWindow::~QuestionAnalysisWindow() = default;

void QuestionAnalysisWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. They must not read everything again or reset the chosen book.
  if (event->spontaneous()) return;
  if (!centred_) {
    centred_ = true;
    Look::centreOnScreen(this);
  }
  fillBookList();
  analyse();
}

void QuestionAnalysisWindow::fillBookList() {
  QStringList names;
  // Made anew at each showing, because a ReportData settles at construction whether it reads the
  // server or the data folder.
  data_ = std::make_unique<ReportData>(ctx_);
  guarded(ctx_.dialogs(), this, [&] { names = data_->bookNamesWithResults(); });
  // The current book is offered even before anyone has taken it.
  const QString current = storedBookName(ctx_.book().name());
  if (!ctx_.book().path().isEmpty() && !names.contains(current)) {
    names.append(current);
    names.sort();
  }
  // Clearing and filling the box would otherwise emit currentIndexChanged and start analyses on a
  // half-built list. The caller runs analyse itself once the list is ready.
  const QSignalBlocker blocker(ui_->ComboBook);
  ui_->ComboBook->clear();
  ui_->ComboBook->addItems(names);
  // indexOf gives -1 when the current book is not listed; max turns that into 0, the first entry.
  ui_->ComboBook->setCurrentIndex(std::max(0, int(names.indexOf(current))));
}

// Compares stored names, since the box holds names in the form the results use. Without an open
// book the answer is false, whatever the box shows.
bool QuestionAnalysisWindow::chosenBookIsCurrent() const {
  return !ctx_.book().path().isEmpty() &&
         ui_->ComboBook->currentText() == storedBookName(ctx_.book().name());
}

void QuestionAnalysisWindow::analyse() {
  const QString bookName = ui_->ComboBook->currentText();
  setWindowTitle(bookName.isEmpty() ? kAnalysisCaption
                                    : kAnalysisCaption + QStringLiteral(": ") + bookName);
  // Emptied first, so that with no book chosen the grid and summary do not go on showing the
  // previous book's figures.
  stats_ = {};
  QStringList notes;
  guarded(ctx_.dialogs(), this, [&] {
    if (bookName.isEmpty()) return;
    if (!data_) data_ = std::make_unique<ReportData>(ctx_);
    // The quizzes are summed as they are read, never held all at once; a book
    // that is not the current one is known by the texts its answers last
    // showed, which takes a first reading.
    QList<BookBulk::Row> book;
    if (chosenBookIsCurrent()) {
      book = BookBulk::readRows(ctx_.book().path(), ctx_.session());
    } else {
      ItemAnalysis::LatestTexts latest;
      // First of two passes over the same quizzes: this one only gathers the question texts, and
      // the accumulator below needs them before it can take the first answer.
      data_->forEachBookQuiz(bookName, [&](const RecordedQuiz& quiz) { latest.add(quiz); });
      book = latest.book();
    }
    const QDate today = QDate::currentDate();
    ItemAnalysis::Accumulator accumulator(std::move(book), today);
    const bool kept = data_->forEachBookQuiz(
        bookName, [&](const RecordedQuiz& quiz) { accumulator.add(quiz); },
        [&](const ReviewedAnswer& answer) { accumulator.addReview(answer); });
    stats_ = accumulator.finish();
    // The server replays its learners' memory where their answers are.
    if (data_->onServer()) ItemAnalysis::setRecall(stats_, data_->questionRecall(bookName, today));
    if (!kept) notes << QStringLiteral("このデータフォルダーには解答の記録がありません。");
  });
  notes << ItemAnalysis::summaryLines(stats_);
  ui_->LabelSummary->setText(notes.join(QLatin1Char('\n')));
  model_->setStats(stats_.questions);
  ui_->GridQuestions->resizeColumnsToContents();
  // A long question must not push the other columns out of sight.
  ui_->GridQuestions->setColumnWidth(
      QuestionStatsModel::Question,
      std::min(ui_->GridQuestions->columnWidth(QuestionStatsModel::Question), 260));
}

void QuestionAnalysisWindow::openQuestion(const QModelIndex& index) {
  if (!index.isValid() || !editor_) return;
  // The editor works on the current book, so a question number from another book could open an
  // unrelated question there.
  if (!chosenBookIsCurrent()) {
    Boxes::notice(ctx_.dialogs(), this, kAnalysisCaption,
                  QStringLiteral("現在選択されている問題集ではないため、編集画面では開けません。"));
    return;
  }
  // The question is set before exec, which returns only when the editor is closed; the analysis
  // after it therefore sees the edited book.
  editor_->showQuestionNext(model_->questionId(index.row()));
  editor_->exec();
  analyse();  // the texts may have changed
}

// The summary label was joined from lines in analyse; splitting it at the same character gives the
// sheet those lines back.
ReportSheet QuestionAnalysisWindow::sheet() {
  return ReportSheet::fromView(ui_->GridQuestions, kAnalysisCaption,
                               QStringLiteral("問題集: ") + ui_->ComboBook->currentText(),
                               ui_->LabelSummary->text().split(QLatin1Char('\n')));
}
