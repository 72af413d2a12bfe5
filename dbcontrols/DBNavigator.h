#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;
class TableSource;

// A record navigator: ten push buttons, left to right first, prior, next,
// last, insert, delete, edit, post, cancel and refresh, each with its hint.
// The buttons take no focus, so the control being typed into keeps it.
class TDBNavigator : public QWidget {
  Q_OBJECT

 public:
  enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
  static constexpr int kButtonCount = 10;

  explicit TDBNavigator(QWidget* parent = nullptr);

  void setSource(TableSource* source);
  // Asked before a row is deleted, with the question to show; no deletion
  // when it answers false. Without one, rows are deleted without asking.
  void setConfirmDelete(std::function<bool(const QString& question)> confirm);

  QPushButton* button(Button which) const { return buttons_.at(which); }

  static const QString kDeleteQuestion;

 private:
  void click(Button which);
  void updateButtons();

  QList<QPushButton*> buttons_;
  TableSource* source_ = nullptr;
  std::function<bool(const QString&)> confirmDelete_;
};
