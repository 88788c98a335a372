#pragma once
// Protocol-level failures of a remote call, with their JSON-RPC 2.0 error codes. A refusal of
// a remote method (a bad record, a conflict) is not a fault: it travels inside a ServerResult.

#include <QString>
#include <stdexcept>

#include "wire/WireExport.h"

namespace wire {

namespace rpc {
inline constexpr int kParseError = -32700;      // not JSON, or not UTF-8
inline constexpr int kInvalidRequest = -32600;  // JSON, but not a JSON-RPC 2.0 request
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;  // wrong number or kinds of arguments
inline constexpr int kInternalError = -32603;
// Server-defined codes (-32000 to -32099).
inline constexpr int kServerObjectNotOpen = -32001;     // a call before "open" succeeded
inline constexpr int kUnknownServerObject = -32002;     // "open" named no known server object
inline constexpr int kFrameTooLarge = -32003;           // a line over the frame size limit
inline constexpr int kAuthenticationRequired = -32004;  // a call before a required "login"
inline constexpr int kInvalidCredentials = -32005;      // "login" with a wrong user or password
inline constexpr int kLoginBusy = -32006;  // "login" not checked: too many attempts at once
}  // namespace rpc

class WIRE_EXPORT RpcFault : public std::runtime_error {
 public:
  RpcFault(int code, const QString& message)
      : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
  int code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  int code_;
  QString message_;
};

}  // namespace wire
