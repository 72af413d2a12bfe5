#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Keeps a line edit within a capacity of code page 932 bytes and refuses
// characters that have no code page 932 form (marks with a well-known code
// page 932 counterpart are replaced by it as they are typed). A refused edit is told to the
// user in a tool tip beside the box, so that typing never silently fails.
class Cp932Limit : public QValidator {
  Q_OBJECT

 public:
  Cp932Limit(int maxBytes, QObject* parent = nullptr);

  State validate(QString& input, int& pos) const override;
  int maxBytes() const { return maxBytes_; }

  // Installs a limit of `maxBytes` on `edit` (maxBytes <= 0: only the
  // character check).
  static Cp932Limit* attach(QLineEdit* edit, int maxBytes);

 signals:
  void refused(const QString& reason) const;

 private:
  int maxBytes_;
};
