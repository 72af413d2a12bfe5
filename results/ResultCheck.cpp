/*
 * Words the first failing test for people, checking rate, then user, then time.
 */
#include "ResultCheck.h"

#include <cmath>

namespace ResultCheck {

QString problem(double rate, const QDateTime& finishedAt, bool userKnown, const QDateTime& now) {
  // NaN fails both comparisons, so without the isfinite test it would pass as a rate.
  if (!std::isfinite(rate) || rate < 0 || rate > 100)
    return QStringLiteral("正解率 %1% は 0 から 100 の範囲にありません").arg(rate);
  if (!userKnown) return QStringLiteral("このユーザー番号は Kuser.DB にありません");
  if (finishedAt.isValid() && finishedAt > now.addSecs(kClockSkewSeconds))
    return QStringLiteral("実施日時 %1 が現在 (%2) より先です")
        .arg(finishedAt.toString(Qt::ISODate), now.toString(Qt::ISODate));
  return {};
}

}  // namespace ResultCheck
