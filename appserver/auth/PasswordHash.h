#pragma once
// Passwords as the server stores them: salted Argon2id hashes in the self-describing text
// form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), so that stored hashes keep working when
// the parameters for new ones change. A check costs tens of milliseconds on purpose.

#include <QByteArray>
#include <QString>

namespace appserver::auth {

// The hash of `password` with a fresh random salt. Throws std::runtime_error when the
// hashing library cannot start or runs out of memory.
QString hashPassword(const QByteArray& password);

// True when `password` matches `hash`; false for a wrong password and for a hash that is not
// one of ours. Takes as long for either.
bool verifyPassword(const QString& hash, const QByteArray& password);

// A hash of a random password made once per process: checked in place of an unknown user's,
// so that an unknown user costs the same time as a wrong password.
const QString& decoyHash();

}  // namespace appserver::auth
