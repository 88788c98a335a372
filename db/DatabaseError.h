#pragma once
// A failure of the database layer. what() is English, for the operator's log, with the
// driver's own text; userMessage() is a Portuguese sentence for the host's user, without it. The
// driver's error is kept so that callers can tell constraint violations from other failures, and
// connectionLost() says that the database could not be reached (the loss is logged once by the
// layer, not by every caller).

#include <QSqlError>
#include <QString>
#include <stdexcept>

#include "db/DbExport.h"

namespace hoxdb {

class DB_EXPORT DatabaseError : public std::runtime_error {
 public:
  DatabaseError(const QString& message, const QString& userMessage, const QSqlError& sqlError = {},
                bool connectionLost = false)
      : std::runtime_error(message.toStdString()),
        userMessage_(userMessage),
        sqlError_(sqlError),
        connectionLost_(connectionLost) {}

  const QString& userMessage() const { return userMessage_; }
  const QSqlError& sqlError() const { return sqlError_; }
  bool connectionLost() const { return connectionLost_; }
  // The same failure, marked as a lost connection.
  DatabaseError asConnectionLost() const {
    return DatabaseError(QString::fromStdString(what()), userMessage_, sqlError_, true);
  }

 private:
  QString userMessage_;
  QSqlError sqlError_;
  bool connectionLost_;
};

}  // namespace hoxdb
