#include "TestCookie.h"

#include <QRegularExpression>

namespace TestCookie {

namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr int kMaxBookBytes = 200;

}  // namespace

QList<TestQuiz> decode(const QByteArray& value) {
  // token:user:book, entries separated by dots; the book is base64url UTF-8.
  static const QRegularExpression entry(
      QStringLiteral("^([0-9a-f]{32}):([1-9][0-9]{0,17}):([A-Za-z0-9_-]{1,%1})$")
          .arg((kMaxBookBytes * 4 + 2) / 3));
  QList<TestQuiz> tests;
  if (value.size() > 4096) return tests;
  for (const QByteArray& part : value.split('.')) {
    const QRegularExpressionMatch match = entry.match(QString::fromLatin1(part));
    if (!match.hasMatch()) continue;
    const QUuid token = QUuid::fromString(
        match.captured(1).insert(20, u'-').insert(16, u'-').insert(12, u'-').insert(8, u'-'));
    const auto book = QByteArray::fromBase64Encoding(
        match.captured(3).toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (token.isNull() || !book) continue;
    const QString bookName = QString::fromUtf8(*book);
    // Only text that came from our own encode() goes through.
    if (bookName.isEmpty() || bookName.toUtf8() != *book) continue;
    bool ok = false;
    const qint64 user = match.captured(2).toLongLong(&ok);
    if (!ok) continue;
    tests = added(tests, {token, user, bookName});
  }
  return tests;
}

QByteArray encode(const QList<TestQuiz>& tests) {
  QByteArrayList parts;
  for (const TestQuiz& test : tests) {
    const QByteArray book = test.bookName.toUtf8();
    if (test.token.isNull() || test.userId <= 0 || book.isEmpty() || book.size() > kMaxBookBytes)
      continue;
    parts << test.token.toByteArray(QUuid::Id128) + ':' + QByteArray::number(test.userId) + ':' +
                 book.toBase64(kBase64);
  }
  return parts.join('.');
}

QList<TestQuiz> added(QList<TestQuiz> tests, const TestQuiz& quiz) {
  for (const TestQuiz& kept : tests)
    if (kept.token == quiz.token) return tests;
  tests.append(quiz);
  while (tests.size() > kMaxTests) tests.removeFirst();
  return tests;
}

QByteArray header(const QList<TestQuiz>& tests, bool secure) {
  const QByteArray value = encode(tests);
  QByteArray cookie = QByteArray(kName) + '=' + value + "; Path=/; HttpOnly; SameSite=Strict";
  cookie += value.isEmpty() ? QByteArray("; Max-Age=0")
                            : "; Max-Age=" + QByteArray::number(kMaxAgeDays * 24 * 3600);
  if (secure) cookie += "; Secure";
  return cookie;
}

}  // namespace TestCookie
