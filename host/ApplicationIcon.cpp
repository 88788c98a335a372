/*
 * Collects seven sizes of one PNG resource so Qt can pick the closest.
 */
#include "host/ApplicationIcon.h"

namespace host {

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : {16, 22, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/hox-host-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace host
