#pragma once

#include <QByteArray>
#include <QList>

#include "TestReview.h"

// The browser's own list of the tests it finished and has not reviewed yet,
// kept in a cookie as the desktop keeps them in a file on its computer: the
// quiz's token is the only proof of whose quiz it was, so it stays with the
// browser, never with the service. The value is read strictly: an entry that
// is not exactly a token, a user number and a book name is dropped.
namespace TestCookie {

inline constexpr const char* kName = "korubera_tests";
// The newest ones are kept; a cookie stays well under the browsers' 4 KB.
inline constexpr int kMaxTests = 8;
// A test may stay open for a term.
inline constexpr int kMaxAgeDays = 180;

QList<TestQuiz> decode(const QByteArray& value);
QByteArray encode(const QList<TestQuiz>& tests);
// `tests` with `quiz` added at the end (once per token), the oldest dropped
// beyond kMaxTests.
QList<TestQuiz> added(QList<TestQuiz> tests, const TestQuiz& quiz);
// The Set-Cookie header's value for `tests`; an empty list removes the cookie.
QByteArray header(const QList<TestQuiz>& tests, bool secure);

}  // namespace TestCookie
