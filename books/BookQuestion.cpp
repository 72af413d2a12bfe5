/*
 * Turns a question into a list of five texts and back, and gives a column's title and line break
 * rule by the same index, so all of them must keep to one order.
 */
#include "BookQuestion.h"

#include "TableLayout.h"

namespace BookQuestion {

QStringList values(const Question& q) {
  return {q.question, q.correct, q.mistake1, q.mistake2, q.explanation};
}

Question fromValues(const QStringList& values) {
  // Values after the fifth are ignored.
  const auto at = [&](int i) { return i < values.size() ? values[i] : QString(); };
  return {at(0), at(1), at(2), at(3), at(4)};
}

const QList<FieldDef>& fields() {
  // Built on the first call and then kept, so the returned reference stays valid.
  static const QList<FieldDef> textFields = [] {
    QList<FieldDef> list;
    for (const FieldDef& field : Layouts::book().fields)
      if (field.kind == FieldKind::Text) list.append(field);
    return list;
  }();
  return textFields;
}

QString columnTitle(int index) {
  static const QString titles[kFieldCount] = {QStringLiteral("問題"), QStringLiteral("正解"),
                                              QStringLiteral("誤答1"), QStringLiteral("誤答2"),
                                              QStringLiteral("解説")};
  return index >= 0 && index < kFieldCount ? titles[index] : QString();
}

TextRules::LineBreaks lineBreaksOf(int index) {
  // Index 4 is the explanation; an index out of range is refused.
  return index == 0 || index == kFieldCount - 1 ? TextRules::LineBreaks::Allowed
                                                : TextRules::LineBreaks::Refused;
}

}  // namespace BookQuestion
