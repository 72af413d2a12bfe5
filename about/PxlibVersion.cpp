// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include "ProgramInfo.h"

namespace ProgramInfo {

Library pxlib() {
  return {QStringLiteral("pxlib"), QStringLiteral("%1.%2.%3")
                                       .arg(PX_get_majorversion())
                                       .arg(PX_get_minorversion())
                                       .arg(PX_get_subminorversion())};
}

}  // namespace ProgramInfo
