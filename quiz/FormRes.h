#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormRes;
}

// The feedback dialog after each answer: the verdict and one "OK". Created
// once and shown modally by the quiz window for every answer.
class TFormRes : public QDialog {
  Q_OBJECT

 public:
  explicit TFormRes(QWidget* parent = nullptr);
  ~TFormRes() override;

  // Shows `text` in Label1, which takes the size of its text with its left
  // edge kept in place.
  void setVerdict(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TFormRes> ui_;
  bool placed_ = false;
};
