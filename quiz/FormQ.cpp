#include "FormQ.h"

#include <QDateTime>
#include <QHideEvent>
#include <QScopeGuard>
#include <QShowEvent>

#include "AnswerDraw.h"
#include "AppContext.h"
#include "Arrangement.h"
#include "BookCursor.h"
#include "Boxes.h"
#include "FormRes.h"
#include "Guarded.h"
#include "Look.h"
#include "Rate.h"
#include "ResultKeeper.h"
#include "ui_FormQ.h"

namespace {

const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kTeal(0x00, 0x80, 0x80);

// A button shows its text as stored; "&" would otherwise mark a shortcut.
QString buttonCaption(const QString& answer) {
  QString caption = answer;
  return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TFormQ::TFormQ(AppContext& ctx, TFormRes& formRes, QWidget* parent)
    : QDialog(parent), ctx_(ctx), formRes_(formRes), ui_(std::make_unique<Ui::TFormQ>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Look::font(12));

  Look::setFont(ui_->Label1, 24);
  Look::setTextColor(ui_->Label1, kBlue);
  Look::setFont(ui_->LabelQID, 24);
  Look::setTextColor(ui_->LabelQID, kBlue);
  Look::setFont(ui_->Label2, 16);
  Look::setFont(ui_->Label3, 16);
  Look::setFont(ui_->LabelQ, 21, true);
  Look::setFont(ui_->LabelA, 20);
  Look::setTextColor(ui_->LabelA, kRed);
  Look::setFont(ui_->LabelANS, 20);
  Look::setTextColor(ui_->LabelANS, kRed);
  for (QPushButton* button : {ui_->Button1, ui_->Button2, ui_->Button3}) {
    Look::setFont(button, 15);
    Look::setTextColor(button, kTeal);
  }
  setExplanationShown(false);

  connect(ui_->Button1, &QPushButton::clicked, this, [this] { answerClicked(1); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { answerClicked(2); });
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { answerClicked(3); });
}

TFormQ::~TFormQ() = default;

void TFormQ::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show is the window coming back from being minimised: the
  // quiz goes on.
  if (event->spontaneous()) return;
  if (!placed_) {
    Look::centreOnScreen(this);
    placed_ = true;
  }
  opening_ = true;
  guarded(ctx_.dialogs(), this, [this] { startQuiz(); });
  opening_ = false;
}

void TFormQ::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) closeBook();
}

void TFormQ::startQuiz() {
  setWindowTitle(ctx_.book().name());
  ui_->EditCor->setText(QStringLiteral("0"));
  ui_->EditMis->setText(QStringLiteral("0"));
  book_ = std::make_unique<BookCursor>(ctx_.session(), ctx_.book().path(), ctx_.book().name());
  DispQuestion();
}

void TFormQ::answerClicked(int position) {
  guarded(ctx_.dialogs(), this, [this, position] {
    Judge(position);
    DispQuestion();
  });
}

void TFormQ::DispQuestion() {
  answerPos_ = drawAnswerPos();
  // After a failure the book may be closed already; there is nothing to show.
  if (!book_) return;
  TTable& table = book_->table();
  if (table.Eof()) {
    finishQuiz();
    return;
  }
  ui_->LabelQID->setText(QString::number(table.AsInteger(BookColumn::QuestionID)));
  ui_->LabelQ->setText(table.AsString(BookColumn::Question));
  ui_->LabelANS->setText(table.AsString(BookColumn::CorrectAnswer));
  setExplanationShown(false);

  const auto answers =
      arrangeAnswers(answerPos_, table.AsString(BookColumn::Correct),
                     table.AsString(BookColumn::Mistake1), table.AsString(BookColumn::Mistake2));
  ui_->Button1->setText(buttonCaption(answers[0]));
  ui_->Button2->setText(buttonCaption(answers[1]));
  ui_->Button3->setText(buttonCaption(answers[2]));
}

void TFormQ::Judge(int position) {
  if (!book_) return;
  setExplanationShown(!book_->table().AsString(BookColumn::CorrectAnswer).isEmpty());
  formRes_.setWindowTitle(ctx_.book().name());
  if (position == answerPos_) {
    countOne(ui_->EditCor);
    formRes_.setVerdict(QStringLiteral("正解で～す。"));
  } else {
    countOne(ui_->EditMis);
    formRes_.setVerdict(QStringLiteral("残念！"));
  }
  formRes_.exec();
  if (book_) book_->table().Next();
}

void TFormQ::finishQuiz() {
  const qint64 right = ui_->EditCor->text().toLongLong();
  const qint64 wrong = ui_->EditMis->text().toLongLong();
  closeBook();
  if (right + wrong == 0) {
    // The book lost its rows after the login looked at it: there is no rate
    // to give and nothing to store.
    Boxes::error(ctx_.dialogs(), this, QStringLiteral("問題が作成されていません。"));
    closeWindow();
    return;
  }
  // Whatever becomes of the result, the quiz is over and the window closes.
  const auto close = qScopeGuard([this] { closeWindow(); });
  const double rate = quizRate(right, wrong);
  Boxes::notice(ctx_.dialogs(), this, ctx_.book().name(),
                QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は ") + rateText(rate) +
                    QStringLiteral("% でした。"));
  const FinishedQuiz quiz{ctx_.currentUserId(), ctx_.book().name(), rate,
                          QDateTime::currentDateTime()};
  const KeptResult kept = ResultKeeper(ctx_.session(), ctx_.exeFolder()).keep(quiz);
  if (kept.where != KeptResult::Where::Stored)
    Boxes::error(ctx_.dialogs(), this, keptResultMessage(kept, quiz));
}

void TFormQ::closeBook() { book_.reset(); }

void TFormQ::closeWindow() {
  // While the window is still being shown its modal loop has not started;
  // closing it now would leave exec() waiting for a hidden window.
  if (opening_)
    QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
  else
    accept();
}

void TFormQ::setExplanationShown(bool shown) {
  ui_->LabelA->setVisible(shown);
  ui_->LabelANS->setVisible(shown);
}

void TFormQ::countOne(QLineEdit* counter) {
  counter->setText(QString::number(counter->text().toLongLong() + 1));
}
