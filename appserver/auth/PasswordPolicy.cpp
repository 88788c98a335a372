/*
 * Checks a new password against the rules and words the outcome for two audiences. passwordProblem
 * returns only the first rule broken, and None becomes an empty text in both wordings.
 */
#include "appserver/auth/PasswordPolicy.h"

#include <QList>

namespace appserver::auth {

PasswordProblem passwordProblem(const QString& user, const QByteArray& password) {
  const QString text = QString::fromUtf8(password);
  // QString::size() would count a character outside the basic plane twice: four emoji are 8 UTF-16
  // units but 4 code points, so they are too short. Length comes first, so "ANA" for user "ana" is
  // reported as TooShort.
  if (text.toUcs4().size() < kMinPasswordLength) return PasswordProblem::TooShort;
  if (text.compare(user, Qt::CaseInsensitive) == 0) return PasswordProblem::IsUserName;
  return PasswordProblem::None;
}

QString passwordProblemForOperator(PasswordProblem problem) {
  switch (problem) {
    case PasswordProblem::TooShort:
      return QStringLiteral("a password needs at least %1 characters").arg(kMinPasswordLength);
    case PasswordProblem::IsUserName:
      return QStringLiteral("a password cannot be the user's name");
    case PasswordProblem::None:
      break;
  }
  return {};
}

QString passwordProblemForUser(PasswordProblem problem) {
  switch (problem) {
    case PasswordProblem::TooShort:
      return QStringLiteral("A nova senha deve ter pelo menos %1 caracteres.")
          .arg(kMinPasswordLength);
    case PasswordProblem::IsUserName:
      return QStringLiteral("A nova senha não pode ser igual ao nome do usuário.");
    case PasswordProblem::None:
      break;
  }
  return {};
}

}  // namespace appserver::auth
