#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormRes;
}

// The feedback dialog after each answer: the verdict in words with a mark
// beside it (○ right, × wrong), so that it is told by more than colour, and
// one "OK". Created once and shown modally by the quiz window for every
// answer; Enter, Space and Esc close it as "OK" does.
class TFormRes : public QDialog {
  Q_OBJECT

 public:
  explicit TFormRes(QWidget* parent = nullptr);
  ~TFormRes() override;

  // Shows "正解で～す。" or "残念！" in Label1, which takes the size of its
  // text with its left edge kept in place, and the mark before it.
  void setVerdict(bool right);
  // A test's answer: "解答を記録しました。" and no mark, for the verdict is
  // told only once the teacher closes the test.
  void setRecorded();

  // Places the dialog, frame and all, centred over `area` (screen
  // coordinates) and within the screen, for its next showing. Without a
  // place it is centred on the screen when first shown.
  void placeOver(const QRect& area);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TFormRes> ui_;
  bool placed_ = false;
};
