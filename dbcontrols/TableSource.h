#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "TTable.h"
#include "WorkGuard.h"

// Binds data-bound controls to one table cursor and runs every table
// operation for them. The source owns no table: the window opens one, hands it
// over with setTable() and takes it back with setTable(nullptr) before closing.
//
// Each operation runs under the guard the window provides, so that a store
// error ends in the window's exception box instead of crossing a Qt frame.
// Afterwards the source tells its controls what changed.
//
// Editing follows the usual rules of data-bound forms: moving, inserting and
// refreshing first store the pending changes of the row being edited or
// inserted (a row that was not changed is dropped instead); typing into a
// bound control puts the row into editing, or starts a new row when the table
// has none. A row that another program changed or deleted since it was read
// is not stored: the edit is dropped, the row shown as it now stands, and the
// guard says why.
class TableSource : public QObject {
  Q_OBJECT

 public:
  explicit TableSource(QObject* parent = nullptr);

  void setGuard(WorkGuard guard) { guard_ = std::move(guard); }
  // Asked before a changed row is stored (by post, or by moving away from
  // it); false keeps the row in editing and ends the operation quietly. The
  // window uses it to show warnings the user may pass.
  void setBeforePost(std::function<bool()> check) { beforePost_ = std::move(check); }

  // Binds an opened table, or nullptr when the table is closed.
  void setTable(TTable* table);
  TTable* table() const { return table_; }

  // Throws StoreError naming the table's file and the first column of
  // `expected` that is missing or whose kind or capacity differs.
  static void requireFields(const TTable& table, const QList<FieldDef>& expected);

  bool active() const;
  TTable::State state() const;
  bool editing() const;  // a row is being edited or inserted
  bool isEmpty() const;  // the table has no stored row
  bool atBeginning() const;
  bool atEnd() const;

  // Table operations; false when the store refused (the guard has shown why)
  // or when the table is closed.
  bool first();
  bool prior();
  bool next();
  bool last();
  bool insert();
  bool edit();  // starts a new row when the table is empty
  bool post();
  bool cancel();
  bool refresh();
  // Drops a row being inserted; otherwise deletes the current row, without
  // storing edits made to it.
  bool remove();

  // For bound controls: the current row's value of `field` as text (empty
  // when the table is closed or has no row), the column's capacity in bytes
  // (0 when it has none), and writing a control's text into the row.
  bool hasField(const QString& field) const;
  QString text(const QString& field) const;
  int capacity(const QString& field) const;
  bool isReadOnlyField(const QString& field) const;
  bool setText(const QString& field, const QString& value);

  // Registers how a control writes its pending text into the row; the source
  // calls it before storing the row. Called directly, not through a signal,
  // so that a store error reaches the running operation's guard. The
  // registration ends when `owner` is destroyed.
  void addEditor(QObject* owner, std::function<void()> updateData);

 signals:
  // The table was bound or unbound.
  void activeChanged();
  // The row shown changed (another row, a row re-read, a new empty row):
  // controls read their values again.
  void recordChanged();
  // The table's state or position changed (navigator buttons).
  void stateChanged();

 private:
  // Runs one operation under the guard and tells the controls what changed.
  bool run(const std::function<void()>& work);
  // Finds out whether the current row is the first or the last.
  void locate();
  // After another program changed or deleted the row being edited: drops
  // the edit and reads the row as it now stands (or the next one).
  void showRowAsItStands();
  // Controls write their pending text into the row.
  void updateRecord();
  // Stores or drops the row being edited or inserted.
  void checkBrowseMode();
  // Asks the window's check; throws to end the operation when it declines.
  void confirmPost();

  TTable* table_ = nullptr;
  WorkGuard guard_;
  std::function<bool()> beforePost_;
  bool running_ = false;  // an operation is under way
  // Whether rows stand before and after the current one.
  bool hasPrior_ = false;
  bool hasNext_ = false;
  struct Editor {
    QObject* owner;
    std::function<void()> updateData;
  };
  QList<Editor> editors_;
};
