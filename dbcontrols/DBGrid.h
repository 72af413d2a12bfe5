#pragma once

#include <QHash>
#include <QTableView>

class QueryModel;

// A read-only data grid over a QueryModel: column titles, a row indicator
// ("▶" on the current row) in the row header, columns the user can widen or
// narrow, and no editing. Columns are hidden, titled, aligned, formatted and
// sized as the model's column entries say; a column is `widthDigits` widths of
// the digit "0" in the grid's font plus 4 pixels wide, and never narrower
// than its title.
class DBGrid : public QTableView {
  Q_OBJECT

 public:
  static inline const QString kIndicator = QStringLiteral("▶");

  explicit DBGrid(QWidget* parent = nullptr);

  void setQueryModel(QueryModel* model);
  QueryModel* queryModel() const { return model_; }

  // Sets the font of the column titles.
  void setTitleFont(const QFont& font);

  // The width a column entry asks for (before the title's minimum).
  int digitsWidth(int digits) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Rows one line of the grid's font high.
  void fitRowHeight();
  void setModel(QAbstractItemModel* model) override;  // use setQueryModel
  void applyColumns();
  void markFirstRowCurrent();

  QueryModel* model_ = nullptr;
  // Column widths by field name, kept across model resets.
  QHash<QString, int> keptWidths_;
};
