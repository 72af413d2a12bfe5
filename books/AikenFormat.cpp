/*
 * Converts between Aiken plain text and quiz questions. Reading walks the lines once, gathering
 * question text, letters and choices until an answer line, an empty line after choices, further
 * text or the end of input closes the question; finish() then passes it on, refused or not, and
 * clears the gathered state for the next.
 */
#include "AikenFormat.h"

#include <QRegularExpression>

namespace AikenFormat {

void read(const QString& text, FormatReading::Reading& reading) {
  static const QRegularExpression choiceLine(QStringLiteral("^\\s*([A-Za-z])[.)]\\s+(.*)$"));
  static const QRegularExpression answerLine(QStringLiteral("^\\s*ANSWER\\s*:\\s*(\\S*)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
  // "\r\n" is tried first so that it counts as one break; as two, it would throw off the reported
  // line numbers.
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));

  FormatReading::Found found;
  QStringList questionLines;
  QStringList letters, choices;
  const auto reset = [&] {
    found = {};
    questionLines.clear();
    letters.clear();
    choices.clear();
  };
  const auto finish = [&](const QString& answer) {
    reading.checkCancelled();
    found.values = {questionLines.join(u'\n'), {}, {}, {}, {}};
    // Parallel to choices: letters A, B, C with the answer "b" give false, true, false.
    QList<bool> right;
    for (const QString& letter : letters)
      right.append(letter.compare(answer, Qt::CaseInsensitive) == 0);
    if (answer.isEmpty())
      found.refuse(QStringLiteral("「ANSWER:」の行がありません"));
    else if (!right.contains(true))
      found.refuse(QStringLiteral("ANSWER の「%1」に当たる選択肢がありません").arg(answer));
    else
      FormatReading::takeAnswers(found, choices, right);
    if (found.values.size() < 5) found.values.resize(5);
    // Shown in column order even when refused.
    for (qsizetype i = 0; i < 3 && found.values[1 + i].isEmpty() && i < choices.size(); ++i)
      found.values[1 + i] = choices[i];
    reading.visit(std::move(found));
    reset();
  };

  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.trimmed().isEmpty()) {
      // An empty line ends a question that never got its answer line.
      if (!choices.isEmpty()) finish({});
      continue;
    }
    if (questionLines.isEmpty() && choices.isEmpty()) found.line = static_cast<int>(i + 1);
    // Before the first choice, an ANSWER line falls through and becomes question text.
    if (const auto answer = answerLine.match(line); answer.hasMatch() && !choices.isEmpty()) {
      finish(answer.captured(1));
      continue;
    }
    const auto choice = choiceLine.match(line);
    // With no question text yet, a line like "A. Smith wrote" starts the question instead.
    if (choice.hasMatch() && !questionLines.isEmpty()) {
      letters.append(choice.captured(1));
      choices.append(choice.captured(2).trimmed());
    } else if (choices.isEmpty()) {
      questionLines.append(line.trimmed());
    } else {
      // Text after the choices without an answer line: a new question.
      finish({});
      // Set after finish(), which has just cleared found.
      found.line = static_cast<int>(i + 1);
      questionLines.append(line.trimmed());
    }
  }
  if (!questionLines.isEmpty()) finish({});
}

QString question(const BookQuestion::Question& q) {
  QString out;
  for (const QString& line : q.question.split(u'\n')) {
    const QString trimmed = line.trimmed();
    // An empty line would end the question.
    if (!trimmed.isEmpty()) out += trimmed + u'\n';
  }
  // The correct choice is written first, so the answer is always A.
  out += QStringLiteral("A. %1\nB. %2\nC. %3\nANSWER: A\n").arg(q.correct, q.mistake1, q.mistake2);
  return out;
}

}  // namespace AikenFormat
