#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// The rate of right answers in percent, rounded to one decimal: the share as
// a percentage with four decimals (a tie to the even neighbour), then rounded
// half up to one decimal. Computed in exact integer arithmetic, which gives
// the same value as the three roundings in extended floating point.
// Requires right + wrong >= 1.
double quizRate(qint64 right, qint64 wrong);

// The rate as the end message writes it: the shortest general form with up to
// 15 significant digits and no trailing zeros ("66.7", "100", "0").
QString rateText(double rate, const QLocale& locale = QLocale::system());
