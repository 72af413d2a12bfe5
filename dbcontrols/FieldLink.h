#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TableSource;

// What a data-bound control shares with every other: it shows one column of
// the source's current row, puts the row into editing when the user types,
// writes its text into the row when the focus leaves it or before the row is
// stored, and shows the row's value again on Esc.
class FieldLink : public QObject {
  Q_OBJECT

 public:
  // `readControl` returns the control's text; `showInControl` replaces it.
  FieldLink(QObject* control, std::function<QString()> readControl,
            std::function<void(const QString&)> showInControl);

  void bind(TableSource* source, const QString& field);
  TableSource* source() const { return source_; }
  const QString& field() const { return field_; }

  // The table is open and the column can be written.
  bool canModify() const;
  // The control is being filled from the row (its change signals are not the
  // user's).
  bool loading() const { return loading_; }

  // The user changed the control's text: the row goes into editing (a new row
  // when the table is empty). When that fails the control shows the row again.
  void userEdited();
  // Esc: the control shows the row's value again, dropping its own change.
  void reset();
  // Writes the control's pending change into the row.
  void updateData();

 signals:
  // The source was bound or unbound: read-only state and limits change.
  void activeChanged();

 private:
  void load();

  QObject* control_;
  std::function<QString()> readControl_;
  std::function<void(const QString&)> showInControl_;
  QPointer<TableSource> source_;
  QString field_;
  bool modified_ = false;  // the control holds text not yet in the row
  bool typing_ = false;    // the user's change is being turned into editing
  bool loading_ = false;
};
