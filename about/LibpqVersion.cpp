/*
 * Turns libpq's single version integer into dotted text, in two parts from release 10 on and in
 * three before it.
 */
#include <libpq-fe.h>

#include "ProgramInfo.h"

namespace ProgramInfo {

// PQlibVersion() gives 150018 for 15.18 (and 90624 for 9.6.24).
Library libpq() {
  const int v = PQlibVersion();
  const QString version =
      v >= 100000 ? QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000)
                  : QStringLiteral("%1.%2.%3").arg(v / 10000).arg(v / 100 % 100).arg(v % 100);
  return {QStringLiteral("libpq"), version};
}

}  // namespace ProgramInfo
