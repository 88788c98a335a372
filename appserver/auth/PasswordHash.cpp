/*
 * Makes and checks password hashes with libsodium's Argon2id. Each function that calls the library
 * starts it first, and the limits below apply to new hashes only, since a check reads its own from
 * the stored text.
 */
#include "appserver/auth/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace appserver::auth {

namespace {

// Two passes over 32 MiB: about 70 ms per check on a loaded 2024 server core.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 32u * 1024u * 1024u;

void startLibrary() {
  // A static runs this once, even with several threads; sodium_init returns 1 when already
  // started, which counts as success.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("the password hashing library could not start");
}

}  // namespace

QString hashPassword(const QByteArray& password) {
  startLibrary();
  char text[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(text, password.constData(),
                            static_cast<unsigned long long>(password.size()), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("hashing a password ran out of memory");
  return QString::fromLatin1(text);
}

bool verifyPassword(const QString& hash, const QByteArray& password) {
  startLibrary();
  const QByteArray text = hash.toLatin1();
  // Hashes made here fit crypto_pwhash_STRBYTES with their terminating zero, so longer text cannot
  // be one.
  if (text.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(text.constData(), password.constData(),
                                  static_cast<unsigned long long>(password.size())) == 0;
}

const QString& decoyHash() {
  // The random bytes are not kept, so nobody knows a password that matches.
  static const QString hash = [] {
    startLibrary();
    QByteArray random(32, '\0');
    randombytes_buf(random.data(), static_cast<size_t>(random.size()));
    return hashPassword(random);
  }();
  return hash;
}

}  // namespace appserver::auth
