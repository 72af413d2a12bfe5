#include "FormQ.h"

#include <QDateTime>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <array>

#include "AppContext.h"
#include "Boxes.h"
#include "DailyReview.h"
#include "DrawnQuiz.h"
#include "FormRes.h"
#include "FormReview.h"
#include "Guarded.h"
#include "LocalQuizSource.h"
#include "Look.h"
#include "Rate.h"
#include "ResultKeeper.h"
#include "StoreError.h"
#include "ui_FormQ.h"

namespace {

const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kTeal(0x00, 0x80, 0x80);

const QString kButtonPlaces[] = {QStringLiteral("左"), QStringLiteral("中央"),
                                 QStringLiteral("右")};

// A button shows its text as stored; "&" would otherwise mark a shortcut.
QString buttonCaption(const QString& answer) {
  QString caption = answer;
  return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The answer button (1..3) a key stands for: 1, 2 and 3 of the main row or
// of the keypad, without other modifiers; 0 for any other key.
int answerKey(const QKeyEvent* event) {
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
  switch (event->key()) {
    case Qt::Key_1:
      return 1;
    case Qt::Key_2:
      return 2;
    case Qt::Key_3:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

TFormQ::TFormQ(AppContext& ctx, TFormRes& formRes, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      formRes_(formRes),
      ui_(std::make_unique<Ui::TFormQ>()),
      review_(nullptr) {
  ui_->setupUi(this);
  review_ = new TFormReview(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Look::font(12));

  Look::setFont(ui_->Label1, 24);
  Look::setTextColor(ui_->Label1, kBlue);
  Look::setFont(ui_->LabelQID, 24);
  Look::setTextColor(ui_->LabelQID, kBlue);
  Look::setFont(ui_->LabelProgress, 16);
  Look::setFont(ui_->Label2, 16);
  Look::setFont(ui_->Label3, 16);
  Look::setFont(ui_->LabelQ, 21, true);
  Look::setFont(ui_->LabelA, 20);
  Look::setTextColor(ui_->LabelA, kRed);
  Look::setFont(ui_->LabelANS, 20);
  Look::setTextColor(ui_->LabelANS, kRed);
  for (int position = 1; position <= 3; ++position) {
    QPushButton* button = answerButton(position);
    Look::setFont(button, 15);
    Look::setTextColor(button, kTeal);
    button->setAccessibleDescription(
        QStringLiteral("%1の答え (%2 キー)").arg(kButtonPlaces[position - 1]).arg(position));
  }
  setExplanationShown(false);

  ui_->LabelQID->setAccessibleDescription(QStringLiteral("問題番号"));
  ui_->LabelProgress->setAccessibleDescription(QStringLiteral("問題集の中での位置"));
  ui_->LabelQ->setAccessibleDescription(QStringLiteral("問題文"));
  ui_->LabelA->setAccessibleDescription(QStringLiteral("解説の見出し"));
  ui_->LabelANS->setAccessibleDescription(QStringLiteral("解説"));
  ui_->EditCor->setAccessibleName(QStringLiteral("正答数"));
  ui_->EditCor->setAccessibleDescription(QStringLiteral("これまでに正解した問題の数"));
  ui_->EditMis->setAccessibleName(QStringLiteral("誤答数"));
  ui_->EditMis->setAccessibleDescription(QStringLiteral("これまでに間違えた問題の数"));
  setAccessibleDescription(QStringLiteral("問題に 1、2、3 のキーかボタンで答えます"));

  for (int position = 1; position <= 3; ++position)
    connect(answerButton(position), &QPushButton::clicked, this,
            [this, position] { answerClicked(position); });
}

TFormQ::~TFormQ() = default;

QPushButton* TFormQ::answerButton(int position) const {
  return std::array{ui_->Button1, ui_->Button2, ui_->Button3}[position - 1];
}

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
  if (!event->spontaneous()) quiz_.closeSource();
}

void TFormQ::keyPressEvent(QKeyEvent* event) {
  const int position = answerKey(event);
  if (position == 0) {
    QDialog::keyPressEvent(event);
    return;
  }
  // A key held down must not answer the questions after this one.
  if (!event->isAutoRepeat()) answerButton(position)->click();
}

void TFormQ::startQuiz() {
  setWindowTitle(ctx_.book().name());
  setAccessibleName(ctx_.book().name());
  quiz_.clear();
  showCounts();
  // A quiz from elsewhere offers a review only from the same place.
  if ((!sourceMaker_ || reviewMaker_) && offerDailyReview()) return;
  quiz_.start(sourceMaker_
                  ? sourceMaker_()
                  : makeBookQuizSource(ctx_.session(), ctx_.book().path(), ctx_.book().name()));
  DispQuestion();
}

bool TFormQ::offerDailyReview() {
  const int limit = ctx_.settings().dailyReviewLimit();
  if (limit == 0) return false;
  std::optional<DueReview> due;
  try {
    due = reviewMaker_ ? reviewMaker_(limit) : folderReview(limit);
  } catch (const StoreError&) {
    // Only an offer: answers that cannot be read keep no learner from the
    // quiz, whose storing then tells what is wrong.
    return false;
  }
  if (!due || due->count == 0 ||
      !Boxes::question(ctx_.dialogs(), this, DailyReview::offerText(due->count)))
    return false;
  setWindowTitle(DailyReview::kTitle + QStringLiteral(":") + ctx_.book().name());
  setAccessibleName(windowTitle());
  quiz_.start(std::move(due->source), QuizModel::Kind::Review);
  DispQuestion();
  return true;
}

std::optional<TFormQ::DueReview> TFormQ::folderReview(int limit) {
  QList<BookBulk::Row> due = DailyReview::dueQuestions(
      ctx_.session(), ctx_.exeFolder(), ctx_.currentUserId(), ctx_.book().path(),
      ctx_.book().name(), limit, QDate::currentDate());
  if (due.isEmpty()) return std::nullopt;
  const qsizetype count = due.size();
  return DueReview{std::make_unique<QuestionListSource>(std::move(due)), count};
}

void TFormQ::answerClicked(int position) {
  guarded(ctx_.dialogs(), this, [this, position] {
    Judge(position);
    DispQuestion();
  });
}

void TFormQ::DispQuestion() {
  // After a failure the quiz may have no source left; there is nothing to show.
  if (!quiz_.active()) return;
  if (!quiz_.showNext()) {
    finishQuiz();
    return;
  }
  showQuestion();
}

void TFormQ::showQuestion() {
  const PresentedQuestion& shown = quiz_.question();
  ui_->LabelQID->setText(QString::number(shown.questionId));
  ui_->LabelQID->setAccessibleName(QStringLiteral("問題番号 %1").arg(shown.questionId));
  ui_->LabelProgress->setText(QStringLiteral("%1 / %2").arg(shown.place).arg(shown.total));
  ui_->LabelProgress->setAccessibleName(
      QStringLiteral("問題 %1 / %2").arg(shown.place).arg(shown.total));
  ui_->LabelQ->setText(shown.question);
  ui_->LabelQ->setAccessibleName(shown.question);
  setExplanationShown(false);
  for (int position = 1; position <= 3; ++position) {
    QPushButton* button = answerButton(position);
    button->setText(buttonCaption(shown.buttons[position - 1]));
    button->setAccessibleName(shown.buttons[position - 1]);
  }
}

void TFormQ::showCounts() {
  // A test's counts are not told until the teacher closes it.
  const QString hidden = QStringLiteral("－");
  ui_->EditCor->setText(quiz_.verdictsHidden() ? hidden : QString::number(quiz_.rightCount()));
  ui_->EditMis->setText(quiz_.verdictsHidden() ? hidden : QString::number(quiz_.wrongCount()));
}

void TFormQ::Judge(int position) {
  // A question whose move to the next failed was answered already.
  if (!quiz_.awaitingAnswer()) return;
  const AnsweredQuestion& answered = quiz_.answer(position);
  const QString explanation = answered.verdict.explanation;
  ui_->LabelANS->setText(explanation);
  ui_->LabelANS->setAccessibleName(QStringLiteral("正解は ") + explanation);
  setExplanationShown(!explanation.isEmpty());
  formRes_.setWindowTitle(ctx_.book().name());
  showCounts();
  if (answered.verdict.recordedOnly)
    formRes_.setRecorded();
  else
    formRes_.setVerdict(answered.verdict.right());
  // Over the question, which is answered: the explanation beneath it and the
  // answer buttons stay in sight.
  formRes_.placeOver(QRect(ui_->LabelQ->mapToGlobal(QPoint(0, 0)), ui_->LabelQ->size()));
  formRes_.exec();
}

void TFormQ::finishQuiz() {
  quiz_.closeSource();  // the book is closed before the result is stored
  if (quiz_.answers().isEmpty()) {
    // The book lost its rows after the login looked at it: there is no rate
    // to give and nothing to store.
    Boxes::error(ctx_.dialogs(), this, QStringLiteral("問題が作成されていません。"));
    closeWindow();
    return;
  }
  if (quiz_.kind() == QuizModel::Kind::Review) {
    Boxes::notice(ctx_.dialogs(), this, windowTitle(),
                  DailyReview::endText(rateText(quiz_.rate())));
    // A review from elsewhere has kept each answer as it was given.
    if (!reviewMaker_) keepResult();
  } else if (quiz_.kind() == QuizModel::Kind::Practice) {
    Boxes::notice(ctx_.dialogs(), this, ctx_.book().name(),
                  QStringLiteral("もう一度の練習は終わりです。\nこの練習の正解率は ") +
                      rateText(quiz_.rate()) +
                      QStringLiteral("% でした。(練習の結果は保存されません)"));
  } else if (resultSink_) {
    const StoredElsewhere stored = resultSink_(quiz_);
    if (stored.rateHidden)
      showTestEndMessage();
    else
      showEndMessage(rateText(stored.rate));
    if (!stored.trouble.isEmpty()) Boxes::error(ctx_.dialogs(), this, stored.trouble);
  } else {
    showEndMessage(rateText(quiz_.rate()));
    keepResult();
  }
  if (quiz_.wrongCount() > 0 && ctx_.settings().reviewMistakes()) {
    review_->showMistakes(ctx_.book().name(), quiz_.mistakes());
    if (review_->exec() == TFormReview::Repeat) {
      quiz_.startPractice();
      showCounts();
      DispQuestion();
      return;
    }
  }
  closeWindow();
}

void TFormQ::keepResult() {
  const FinishedQuiz quiz =
      quiz_.result(ctx_.currentUserId(), ctx_.book().name(), QDateTime::currentDateTime());
  const KeptResult kept = ResultKeeper(ctx_.session(), ctx_.exeFolder()).keep(quiz);
  if (kept.where != KeptResult::Where::Stored)
    Boxes::error(ctx_.dialogs(), this, keptResultMessage(kept, quiz));
  if (!kept.setAside.isEmpty())
    Boxes::error(ctx_.dialogs(), this, setAsideMessage(kept.setAside, kept.setAsideFile));
}

void TFormQ::showEndMessage(const QString& rate) {
  Boxes::notice(ctx_.dialogs(), this, ctx_.book().name(),
                QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は ") + rate +
                    QStringLiteral("% でした。"));
}

void TFormQ::showTestEndMessage() {
  Boxes::notice(
      ctx_.dialogs(), this, ctx_.book().name(),
      QStringLiteral("終わりです。お疲れさま。\n解答を記録しました。結果は先生が公開します。"));
}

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
