#include "db/DbLog.h"

namespace hoxdb {
// Debug messages only when asked for (QT_LOGGING_RULES="hox.db.debug=true").
Q_LOGGING_CATEGORY(lcDb, "hox.db", QtInfoMsg)
}  // namespace hoxdb
