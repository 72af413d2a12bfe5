#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include "ClassroomClient.h"

class QListWidget;

// "問題集の選択" in classroom mode: the books published on the server, one a
// line with its number of questions, to pick one with the mouse or the
// keyboard (arrows, Enter for OK, Esc to cancel; a double click picks too).
class PublishedBookDialog : public QDialog {
  Q_OBJECT

 public:
  PublishedBookDialog(const QList<Classroom::PublishedBook>& books, const QString& current,
                      QWidget* parent = nullptr);

  // The book selected in the list (nothing when the list is empty).
  std::optional<QString> selectedBook() const;

  // Shows the dialog modally; the chosen book's name, or nothing when cancelled.
  static std::optional<QString> choose(QWidget* parent,
                                       const QList<Classroom::PublishedBook>& books,
                                       const QString& current);

 private:
  QListWidget* list_;
};
