#pragma once
// The operator's log category of the database layer.

#include <QLoggingCategory>

namespace hoxdb {
Q_DECLARE_LOGGING_CATEGORY(lcDb)
}
