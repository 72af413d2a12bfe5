/*
 * Lists the answers of a single quiz in a grid and offers the list for export and printing. The
 * constructor sets up the columns and connects the output; showAnswers then fills in the title,
 * the result line and one row per answer, and may be called again for another quiz. The sheet for
 * output is built on request from the grid, the title and the result line, so it follows whichever
 * quiz was shown last.
 */
#include "QuizAnswersWindow.h"

#include <QHeaderView>

#include "Look.h"
#include "ReportFormat.h"
#include "ui_QuizAnswersWindow.h"

namespace {

// Column numbers of the grid. The header labels in the constructor are given by position and must
// keep this order.
enum AnswerColumn { Id, Question, Chosen, Verdict, Button, Seconds, AnswerColumnCount };

// Takes the text from the record of what was shown, so the answer reads as the learner saw it.
QString chosenText(const RecordedAnswer& answer) {
  switch (answer.chosen) {
    case AnswerKind::Right:
      return answer.shown.correct;
    case AnswerKind::FirstWrong:
      return answer.shown.mistake1;
    case AnswerKind::SecondWrong:
      return answer.shown.mistake2;
  }
  return {};
}

// The cell has no parent yet; the grid takes ownership when it is handed to setItem.
QTableWidgetItem* item(const QString& text, bool number = false) {
  auto* cell = new QTableWidgetItem(text);
  if (number) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return cell;
}

}  // namespace

QuizAnswersWindow::QuizAnswersWindow(Dialogs& dialogs, WriteTarget targets, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::QuizAnswersWindow>()),
      output_(
          dialogs, this, [this] { return sheet(); }, std::move(targets)) {
  ui_->setupUi(this);
  Look::setFont(this, 12);
  QTableWidget* grid = ui_->GridAnswers;
  // Must come before the labels, because setHorizontalHeaderLabels does not add columns.
  grid->setColumnCount(AnswerColumnCount);
  grid->setHorizontalHeaderLabels({QStringLiteral("問題番号"), QStringLiteral("問題"),
                                   QStringLiteral("選んだ答え"), QStringLiteral("正誤"),
                                   QStringLiteral("ボタン"), QStringLiteral("秒")});
  grid->verticalHeader()->hide();
  output_.attach(ui_->ButtonCsv, ui_->ButtonPrint);

  // What a screen reader says of each control. The window itself is named by
  // its title, which names the user.
  setAccessibleDescription(QStringLiteral("一回のクイズの解答を一問ずつ表示します"));
  grid->setAccessibleName(QStringLiteral("解答の一覧"));
  grid->setAccessibleDescription(
      QStringLiteral("問題番号、問題、選んだ答え、正誤、押したボタン、かかった秒数"));
}

QuizAnswersWindow::~QuizAnswersWindow() = default;

void QuizAnswersWindow::showAnswers(const QString& userName, const ResultKey& result,
                                    const QList<RecordedAnswer>& answers) {
  // Kept for sheet, which names the user in the printed or exported heading.
  userName_ = userName;
  result_ = result;
  answers_ = answers;
  setWindowTitle(QStringLiteral("解答の記録: %1").arg(userName));
  // The texts go into one arg call, which fills all places in a single pass. A book name that
  // itself contains "%2" is thus left as it is.
  ui_->LabelResult->setText(QStringLiteral("%1　%2　正解率 %3%")
                                .arg(result.bookName, ReportFormat::resultTime(result.when),
                                     ReportFormat::rate(result.rate, QLocale::system())));
  QTableWidget* grid = ui_->GridAnswers;
  // Drops surplus rows of an earlier quiz; in the remaining rows setItem deletes the old cell as
  // it puts in the new one.
  grid->setRowCount(int(answers.size()));
  for (int r = 0; r < answers.size(); ++r) {
    const RecordedAnswer& a = answers[r];
    const bool right = a.chosen == AnswerKind::Right;
    grid->setItem(r, Id, item(QString::number(a.shown.questionId), true));
    grid->setItem(r, Question,
                  item(QString(a.shown.question).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    grid->setItem(r, Chosen, item(chosenText(a)));
    grid->setItem(r, Verdict, item(right ? QStringLiteral("○") : QStringLiteral("×")));
    grid->setItem(r, Button, item(QString::number(a.position), true));
    grid->setItem(r, Seconds, item(QString::number(a.seconds, 'f', 1), true));
  }
  grid->resizeColumnsToContents();
  // Caps the question column at 320 pixels after the fit to contents, so a long question leaves
  // room for the answer columns.
  grid->setColumnWidth(Question, std::min(grid->columnWidth(Question), 320));
}

ReportSheet QuizAnswersWindow::sheet() {
  return ReportSheet::fromView(ui_->GridAnswers, windowTitle(),
                               QStringLiteral("ユーザー: ") + userName_,
                               {ui_->LabelResult->text()});
}
