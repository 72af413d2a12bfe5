/*
 * Looks for mistakes in questions and returns them as warnings, leaving it to the caller what to
 * do about them. checkRow judges a question by itself; checkBook adds repeats within a list, and
 * checkPostedRow adds a repeat of a question already stored. Texts are compared by questionKey, so
 * differences of width or outer spaces don't hide a repeat.
 */
#include "BookQuality.h"

#include <QHash>
#include <algorithm>

#include "BookBulk.h"

namespace BookQuality {
namespace {

// False for an empty value, so an empty explanation gets no warning while one of blanks does.
bool isOnlySpaces(const QString& value) {
  return !value.isEmpty() &&
         std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSpace(); });
}

// Answers are compared the way questions are: a full-width "Ａ" and a
// half-width "A" with a space after it are one answer to the quiz taker.
QString answerKey(const QString& answer) { return questionKey(answer); }

}  // namespace

QString questionKey(const QString& question) {
  // Compatibility normalization (NFKC) folds full-width and half-width forms together; trimming
  // then drops blanks at both ends. Case is kept, so "A" and "a" stay different. A text of blanks
  // gives an empty key, which callers must not compare.
  return question.normalized(QString::NormalizationForm_KC).trimmed();
}

QList<Warning> checkRow(const BookQuestion::Question& question, int row) {
  QList<Warning> warnings;
  // Every row of an import passes here: the values are looked at in place.
  const QString* values[] = {&question.question, &question.correct, &question.mistake1,
                             &question.mistake2, &question.explanation};
  // The explanation may be empty; the question and the three answers may not.
  constexpr int kRequired = 4;
  for (int column = 0; column < BookQuestion::kFieldCount; ++column) {
    const QString& value = *values[column];
    if (column < kRequired && value.isEmpty())
      warnings.append({row, column, Kind::Empty,
                       QStringLiteral("%1が空です").arg(BookQuestion::columnTitle(column))});
    else if (isOnlySpaces(value))
      warnings.append({row, column, Kind::OnlySpaces,
                       QStringLiteral("%1が空白だけです").arg(BookQuestion::columnTitle(column))});
  }
  const QString answers[] = {answerKey(question.correct), answerKey(question.mistake1),
                             answerKey(question.mistake2)};
  // Each pair is compared once. Answer index i is column i + 1, so a = 0 and b = 2 names columns 1
  // and 3 and puts the warning on column 3. Three equal answers give three warnings.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (!answers[a].isEmpty() && answers[a] == answers[b])
        warnings.append(
            {row, b + 1, Kind::SameAnswers,
             QStringLiteral("%1と%2が同じです")
                 .arg(BookQuestion::columnTitle(a + 1), BookQuestion::columnTitle(b + 1))});
  return warnings;
}

QList<Warning> checkBook(const QList<BookQuestion::Question>& questions) {
  QList<Warning> warnings;
  QHash<QString, int> firstRowOf;
  for (int row = 0; row < questions.size(); ++row) {
    warnings.append(checkRow(questions[row], row));
    const QString key = questionKey(questions[row].question);
    if (key.isEmpty()) continue;  // reported as empty already
    const auto first = firstRowOf.constFind(key);
    if (first == firstRowOf.cend())
      firstRowOf.insert(key, row);
    else
      warnings.append({row, 0, Kind::DuplicateQuestion,
                       QStringLiteral("同じ問題が %1 行目にもあります").arg(*first + 1)});
  }
  return warnings;
}

QList<Warning> checkPostedRow(const QString& bookPath, const TSession& session,
                              const BookQuestion::Question& question, std::optional<qint64> ownId) {
  QList<Warning> warnings = checkRow(question);
  const QString key = questionKey(question.question);
  // Without a key there is nothing to compare, and the whole book need not be read.
  if (key.isEmpty()) return warnings;
  const QList<BookBulk::Row> rows = BookBulk::readRows(bookPath, session);
  for (const BookBulk::Row& other : rows) {
    // A question being edited is already in the book and would otherwise be reported as a repeat
    // of itself.
    if (ownId && other.id == *ownId) continue;
    if (questionKey(other.question.question) == key) {
      // One repeat is enough. The rows come in ascending QuestionID, so the smallest matching
      // number is the one named.
      warnings.append({0, 0, Kind::DuplicateQuestion,
                       QStringLiteral("同じ問題が問題番号 %1 にもあります").arg(other.id)});
      break;
    }
  }
  return warnings;
}

}  // namespace BookQuality
