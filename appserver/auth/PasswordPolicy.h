#pragma once
// The rules a new password must meet, wherever it is set (the "user" commands and the
// ChangePassword method): at least kMinPasswordLength characters, and not the user's name
// (in any case). Each rule is worded for the operator (English) and for the user (Portuguese).

#include <QByteArray>
#include <QString>

namespace appserver::auth {

inline constexpr int kMinPasswordLength = 8;

enum class PasswordProblem { None, TooShort, IsUserName };

// Characters are counted as Unicode code points of the UTF-8 text.
PasswordProblem passwordProblem(const QString& user, const QByteArray& password);

QString passwordProblemForOperator(PasswordProblem problem);
QString passwordProblemForUser(PasswordProblem problem);

}  // namespace appserver::auth
