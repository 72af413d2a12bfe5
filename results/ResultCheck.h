#pragma once

#include <QDateTime>
#include <QString>

// Whether a result is one a quiz could have given, for results that come from
// files outside the program's own writing (results kept pending, the older
// program's tables), before they are stored: a rate of 0 to 100 percent, a
// user that Kuser.DB knows, and a time that is not in the future.
namespace ResultCheck {

// How far in the future a result's time may lie: the clock of another
// computer sharing the data folder, or this one's after a correction, may
// be a few minutes ahead.
constexpr qint64 kClockSkewSeconds = 5 * 60;

// Why the result cannot be a real one, in words for people; empty when it
// can. A time that is not valid (an older table left it empty) is no reason.
QString problem(double rate, const QDateTime& finishedAt, bool userKnown,
                const QDateTime& now = QDateTime::currentDateTime());

}  // namespace ResultCheck
