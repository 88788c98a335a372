#pragma once
// A failure of the database layer, with an English message for the operator's log. The
// driver's error is kept so that callers can tell constraint violations from other failures.

#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace appserver::storage {

class StorageError : public std::runtime_error {
 public:
  explicit StorageError(const QString& message, const QSqlError& sqlError = {})
      : std::runtime_error(message.toStdString()), sqlError_(sqlError) {}
  const QSqlError& sqlError() const { return sqlError_; }

 private:
  QSqlError sqlError_;
};

}  // namespace appserver::storage
