#pragma once
// The RPC session of one connection, without the socket: it takes decoded requests (or raw
// lines) and returns replies. Before "open" it knows only "open", "login", "ChangePassword",
// "GetDireitos" and "health"; after it, every other call goes to the server object that "open"
// created. When its login service requires it, every call before a successful "login" is
// refused (but "ChangePassword"); the user's rights on the companies are checked by the
// server objects' method tables (appserver/auth/RightsGate.h). Faults become error replies,
// never exceptions.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "appserver/net/CompanyRights.h"
#include "appserver/net/HealthService.h"
#include "appserver/net/LoginService.h"
#include "appserver/net/RemoteDataModule.h"
#include "appserver/net/ServerRegistry.h"
#include "appserver/net/SessionIdentity.h"
#include "wire/Rpc.h"

namespace appserver {

class Dispatcher {
 public:
  // The longest user name a client may report (the history keeps it whole).
  static constexpr int kMaxUserNameLength = 64;

  // `peer` names the client in log lines ("127.0.0.1:50412"); the registry must outlive the
  // dispatcher. Replies longer than `maxFrameSize` are replaced by an internal error.
  Dispatcher(const ServerRegistry& registry, QString peer,
             qsizetype maxFrameSize = wire::rpc::kDefaultMaxFrameSize);
  ~Dispatcher();

  // The reply to one request, also for a notification (whose reply the caller drops).
  wire::rpc::Answer dispatch(const wire::rpc::Request& request);
  // Decodes one line (without "\n"), dispatches it and returns the encoded reply line, or
  // nothing for a notification.
  std::optional<QByteArray> handleFrame(QByteArrayView line);

  // Who the client is: the connection fills in its address, a login the verified user, and
  // "open" the name the client reports when nobody has logged in.
  SessionIdentity& identity() { return identity_; }
  // Serves "login" with `service` (not owned; it must outlive the dispatcher), counting
  // refusals against `client`. Without a service "login" is an unknown method.
  void setLoginService(LoginService* service, const QHostAddress& client);
  // Reads the users' rights from `service` (not owned; it must outlive the dispatcher). Where
  // the login service requires a login and no rights service is set, nobody has a right.
  void setRightsService(RightsService* service);
  // Serves "health" with `service` (not owned; it must outlive the dispatcher), before any
  // "open" or "login". Without a service "health" is an unknown method.
  void setHealthService(HealthService* service) { healthService_ = service; }
  LoginService* loginService() const { return loginService_; }
  const QHostAddress& client() const { return client_; }

  // A well-formed "login" or "ChangePassword" request that handleFrame left for the caller
  // to schedule and check, as a login, with `password`.
  struct PendingLogin {
    wire::rpc::Id id;
    QString user;
    QString password;
    std::optional<QString> newPassword;  // set: a "ChangePassword" to this password
  };
  std::optional<PendingLogin> takePendingLogin() { return std::exchange(pendingLogin_, {}); }
  // The reply line to a pending login once it is decided; an accepted login logs the session
  // in, an accepted password change stores the new password.
  QByteArray finishLogin(const PendingLogin& login, LoginOutcome outcome);
  const SessionIdentity& identity() const { return identity_; }

  bool isOpen() const { return module_ != nullptr; }
  const QString& serverName() const { return serverName_; }
  int callCount() const { return callCount_; }

 private:
  QJsonValue open(const QJsonArray& params);
  // Checks a "login" request and leaves it pending; throws RpcFault.
  void beginLogin(const wire::rpc::Request& request);
  // Checks a "ChangePassword" request: the reply when the password rules refuse the new
  // password, else nothing and the request is left pending. Throws RpcFault.
  std::optional<wire::JsonText> beginPasswordChange(const wire::rpc::Request& request);
  QByteArray finishPasswordChange(const PendingLogin& change, LoginOutcome outcome);
  wire::JsonText getDireitos(const QJsonArray& params);
  // True where a login is required: only then do rights limit what a user may do.
  bool rightsEnforced() const { return loginService_ && loginService_->required(); }
  // The grants of the connection's user as stored now; every right where none are enforced.
  QList<Grant> grantsOfUser();

  // The "user" of open's optional second parameter; throws RpcFault(kInvalidParams).
  static QString reportedUserName(const QJsonArray& params);
  wire::rpc::Answer fault(const wire::rpc::Id& id, const QString& method, int code,
                          const QString& message);

  const ServerRegistry& registry_;
  QString peer_;
  qsizetype maxFrameSize_;
  LoginService* loginService_ = nullptr;
  RightsService* rights_ = nullptr;
  HealthService* healthService_ = nullptr;
  QHostAddress client_;
  std::optional<PendingLogin> pendingLogin_;
  QString serverName_;
  SessionIdentity identity_;  // declared before the module, which refers to it
  std::unique_ptr<RemoteDataModule> module_;
  int callCount_ = 0;
};

}  // namespace appserver
