#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "TableLayout.h"

class TDatabase;

// A cursor over one table file, opened by file name through a folder
// connection. It never loads the whole table: it holds the current row and
// moves by keyed look-ups, so a table of 100,000 rows opens as fast as one of
// ten. Rows are in primary-key order, or in the order of `IndexName` when set.
//
// Every failure throws StoreError. Closing (or destroying) the table drops a
// row that is being inserted or edited and not yet posted.
class TTable {
 public:
  enum class State { Inactive, Browse, Edit, Insert };

  explicit TTable(TDatabase& database);
  ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  // Set before Open.
  QString TableName;  // file name, matched without regard to letter case
  bool ReadOnly = false;
  QString IndexName;  // a secondary index of the table, or empty

  // Opens the table and places the cursor on its first row (at end when the
  // table is empty). Throws StoreError when the file is missing, is not one of
  // our tables, is protected by a password not registered, or lacks the index.
  void Open();
  void Close();
  bool Active() const;
  State state() const;
  // Full path of the opened file.
  QString filePath() const;

  // The columns in physical order, with their kinds and capacities as the
  // file declares them.
  const QList<FieldDef>& Fields() const;
  QStringList FieldNames() const;
  int FieldIndex(const QString& name) const;  // throws when there is no such column

  // Navigation. Eof turns true only when Next is called on the last row (or
  // at once for an empty table); Bof only when Prior is called on the first.
  bool IsEmpty() const;
  bool Eof() const;
  bool Bof() const;
  void First();
  void Next();
  void Prior();
  void Last();
  // Reads the current row again from the file (to see changes by others).
  void Refresh();

  // The current row's values (null for an empty table).
  QVariant Value(int index) const;
  QVariant Value(const QString& name) const;
  qint64 AsInteger(int index) const;
  qint64 AsInteger(const QString& name) const;
  QString AsString(int index) const;
  QString AsString(const QString& name) const;
  double AsFloat(int index) const;
  double AsFloat(const QString& name) const;
  QDateTime AsDateTime(int index) const;
  QDateTime AsDateTime(const QString& name) const;

  // Editing. Insert starts an empty new row; Edit puts the current row into
  // editing; SetField changes the row being inserted or edited; Post stores
  // it in one transaction (text cut to its column's capacity at a character
  // boundary; characters without a code page 932 form refused), assigns an
  // auto-increment value and makes the stored row current; Cancel drops the
  // changes. Delete removes the current row and moves to the next one (or the
  // previous one when it was the last). A failed Post or Delete leaves the
  // row and the state as they were.
  //
  // Posting an edited row changes it only while the file still holds the row
  // as it was read: when another program changed it meanwhile, Post refuses
  // with StoreCause::RowChanged, and with StoreCause::RowDeleted when the row
  // is gone; Cancel and Refresh then show the row as it now stands.
  void Insert();
  void Edit();
  void SetField(int index, const QVariant& value);
  void SetField(const QString& name, const QVariant& value);
  void Post();
  void Cancel();
  void Delete();
  // True when the row being inserted or edited differs from what is stored.
  bool Modified() const;

  // Keyed search on IndexName (or the primary key): SetKey, then SetKeyField
  // for the index's column, then GotoKey, which tells whether an equal row
  // exists and, if so, makes it current. Text keys are cut like stored text.
  void SetKey();
  void SetKeyField(const QString& name, const QVariant& value);
  bool GotoKey();

 private:
  struct Impl;
  TDatabase& database_;
  std::unique_ptr<Impl> d_;
};
