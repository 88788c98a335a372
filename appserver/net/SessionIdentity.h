#pragma once
// Who is on the other end of one connection, as far as the server knows: the user a login
// verified, or else the name the client reported when it opened its server object (not
// verified), and the client's address. Held by the connection's dispatcher and handed to
// the server object it creates, which records it with what the user changes.

#include <QString>

namespace appserver {

struct SessionIdentity {
  QString user;           // empty when the client named nobody
  bool verified = false;  // true only after a successful login
  QString peer;           // the client's address and port, "127.0.0.1:50412"
};

}  // namespace appserver
