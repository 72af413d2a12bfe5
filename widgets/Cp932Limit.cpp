#include "Cp932Limit.h"

#include <QLineEdit>
#include <QToolTip>

#include "Cp932.h"

Cp932Limit::Cp932Limit(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}

QValidator::State Cp932Limit::validate(QString& input, int&) const {
  // The box shows the code page 932 form of a mark typed in another form;
  // the replacement keeps the text's length, so the cursor stays put.
  input = cp932::withCp932Forms(input);
  if (const auto bad = cp932::firstUnmappable(input)) {
    emit refused(cp932::unmappableMessage(*bad));
    return Invalid;
  }
  if (maxBytes_ > 0 && cp932::byteLength(input) > maxBytes_) {
    emit refused(QStringLiteral("ここには半角%1文字（全角%2文字）までしか入りません。")
                     .arg(maxBytes_)
                     .arg(maxBytes_ / 2));
    return Invalid;
  }
  return Acceptable;
}

Cp932Limit* Cp932Limit::attach(QLineEdit* edit, int maxBytes) {
  auto* limit = new Cp932Limit(maxBytes, edit);
  edit->setValidator(limit);
  QObject::connect(limit, &Cp932Limit::refused, edit, [edit](const QString& reason) {
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), reason, edit);
  });
  return limit;
}
