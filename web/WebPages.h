#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "ClassroomClient.h"
#include "WebSessions.h"

// The quiz's pages in the desktop quiz's words. Every text from the server
// or the learner is escaped; no page holds a question's right answer before
// its answer is recorded.
namespace WebPages {

QString books(const QList<Classroom::PublishedBook>& books);
QString nameForm(const QString& bookName, const QByteArray& csrf, const QString& message = {},
                 const QString& typed = {});
// A question with its three buttons as the server arranged them; `action` is
// where the form goes (the quiz or the practice).
QString question(const QString& bookName, const QString& userName, const Classroom::Question& shown,
                 const QString& action, const QByteArray& csrf);
QString feedback(const QString& bookName, bool right, const QString& explanation,
                 const QString& action, const QByteArray& csrf);
// A test's answer: recorded, with no verdict, right answer or explanation
// until the teacher closes the test.
QString recorded(const QString& bookName, const QString& action, const QByteArray& csrf);
QString end(const QString& bookName, const QString& rate, const QList<WebMistake>& mistakes,
            const QByteArray& csrf);
// A test's end: the rate is the teacher's to make known.
QString testEnd(const QString& bookName);
// The review of a closed test, as the desktop shows it at the learner's next
// login: every answered question with the learner's answer, ○ or ×, the
// right answer and the explanation; `action` goes on to the quiz.
QString testReview(const QString& bookName, const QList<Classroom::ReviewRow>& rows,
                   const QString& rate, const QString& action, const QByteArray& csrf);
// An answer sent after the teacher closed the test.
QString testClosed(const QString& bookName);
QString practiceEnd(const QString& bookName, const QString& rate);
// 今日の復習's pages are titled as the desktop titles its quiz window.
QString reviewTitle(const QString& bookName);
// 今日の復習 offered before the quiz: `count` questions are due. "はい"
// takes it (take=1), "いいえ" starts the quiz (take=0).
QString reviewOffer(const QString& bookName, int count, const QByteArray& csrf);
// 今日の復習 answered: its rate, stored nowhere, and the questions answered
// wrong; the form goes on to the book's quiz.
QString reviewEnd(const QString& bookName, const QString& rate, const QList<WebMistake>& mistakes,
                  const QByteArray& csrf);
QString error(const QString& title, const QString& message);

}  // namespace WebPages
