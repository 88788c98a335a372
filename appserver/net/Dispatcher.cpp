#include "appserver/net/Dispatcher.h"

#include <QJsonObject>
#include <algorithm>

#include "appserver/net/NetLog.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"

namespace appserver {

namespace rpc = wire::rpc;

namespace {

const QString kInternalErrorMessage = QStringLiteral("internal server error");
// A password change that the database kept from being checked or stored.
const QString kPasswordNotChanged =
    QStringLiteral("Não foi possível alterar a senha; tente novamente.");

}  // namespace

Dispatcher::Dispatcher(const ServerRegistry& registry, QString peer, qsizetype maxFrameSize)
    : registry_(registry), peer_(std::move(peer)), maxFrameSize_(maxFrameSize) {}

Dispatcher::~Dispatcher() = default;

// The address is kept because every password check and password change passes it to the service.
void Dispatcher::setLoginService(LoginService* service, const QHostAddress& client) {
  loginService_ = service;
  client_ = client;
}

void Dispatcher::setRightsService(RightsService* service) {
  rights_ = service;
}

rpc::Answer Dispatcher::dispatch(const rpc::Request& request) {
  ++callCount_;
  try {
    rpc::Answer reply;
    reply.id = request.id;
    if (request.method == QLatin1String(rpc::kHealthMethod) && healthService_) {
      reply.result = healthService_->report();
    } else if (request.method == QLatin1String(rpc::kLoginMethod) && loginService_) {
      beginLogin(request);
    } else if (request.method == QLatin1String(rpc::kChangePasswordMethod) && loginService_) {
      if (std::optional<wire::JsonText> refused = beginPasswordChange(request))
        reply.result = *refused;
    } else if (rightsEnforced() && !identity_.verified) {
      throw wire::RpcFault(rpc::kAuthenticationRequired, QStringLiteral("authentication required"));
    } else if (request.method == QLatin1String(rpc::kOpenMethod)) {
      reply.result = open(request.params);
    } else if (request.method == QLatin1String(rpc::kRightsMethod)) {
      reply.result = getDireitos(request.params);
    } else if (!module_) {
      throw wire::RpcFault(rpc::kServerObjectNotOpen,
                           QStringLiteral("no server object is open; call \"open\" first"));
    } else {
      reply.result = module_->call(request.method, request.params);
    }
    return reply;
  } catch (const wire::RpcFault& e) {
    return fault(request.id, request.method, e.code(), e.message());
  } catch (const std::exception& e) {
    return fault(request.id, request.method, rpc::kInternalError, QString::fromUtf8(e.what()));
  } catch (...) {
    return fault(request.id, request.method, rpc::kInternalError,
                 QStringLiteral("unknown exception"));
  }
}

std::optional<QByteArray> Dispatcher::handleFrame(QByteArrayView line) {
  rpc::Request request;
  try {
    request = rpc::decodeRequest(line);
  } catch (const rpc::InvalidRequest& e) {
    qCInfo(lcRpc).noquote() << QStringLiteral("%1 bad request (%2): %3")
                                   .arg(peer_)
                                   .arg(e.code())
                                   .arg(logSafe(e.message(), 200));
    return rpc::encodeError(e.id(), e.code(), e.message());
  }
  // The outcome of a password check must reach its sender, and wait its turn like any
  // other: a "login" or "ChangePassword" sent as a notification is refused unchecked, with a
  // reply.
  if (!request.hasId && loginService_ &&
      (request.method == QLatin1String(rpc::kLoginMethod) ||
       request.method == QLatin1String(rpc::kChangePasswordMethod))) {
    qCInfo(lcRpc).noquote() << peer_ << "sent" << request.method << "without an id; refused unchecked";
    return rpc::encodeError(QJsonValue::Null, rpc::kInvalidRequest,
                            QStringLiteral("\"%1\" must be sent with an id").arg(request.method));
  }
  rpc::Answer reply = dispatch(request);
  if (pendingLogin_) return std::nullopt;
  if (!request.hasId) return std::nullopt;
  QByteArray bytes = rpc::encodeAnswer(std::move(reply));
  if (bytes.size() - 1 > maxFrameSize_) {
    qCWarning(lcRpc).noquote() << QStringLiteral(
                                      "%1 reply to %2 has %3 bytes, over the frame "
                                      "limit; not sent")
                                      .arg(peer_, logSafe(request.method))
                                      .arg(bytes.size());
    bytes = rpc::encodeError(request.id, rpc::kInternalError, kInternalErrorMessage);
  }
  return bytes;
}

QJsonValue Dispatcher::open(const QJsonArray& params) {
  if (module_)
    throw wire::RpcFault(rpc::kInvalidRequest,
                         QStringLiteral("a server object is already open on this connection"));
  if (params.isEmpty() || params.size() > 2 || !params.at(0).isString() ||
      (params.size() == 2 && !params.at(1).isObject()))
    throw wire::RpcFault(rpc::kInvalidParams,
                         QStringLiteral("\"open\" takes the server object's name and, optionally, "
                                        "an object with the client's \"user\""));
  const QString reportedUser = reportedUserName(params);
  const QString name = params.at(0).toString();
  const RemoteDataModuleFactory* factory = registry_.find(name);
  if (!factory)
    throw wire::RpcFault(rpc::kUnknownServerObject,
                         QStringLiteral("unknown server object \"%1\"").arg(name.left(100)));
  std::unique_ptr<RemoteDataModule> module = (*factory)();
  if (!module)
    throw wire::RpcFault(rpc::kInternalError, QStringLiteral("server object could not be created"));
  // A user whom a login verified stays; otherwise the client's word is all there is.
  if (!identity_.verified) identity_.user = reportedUser;
  module->attachSession(identity_);
  module_ = std::move(module);
  serverName_ = name;
  qCDebug(lcRpc).noquote() << QStringLiteral("%1 opened %2 as %3 (%4)")
                                  .arg(peer_, name,
                                       identity_.user.isEmpty()
                                           ? QStringLiteral("-")
                                           : logSafe(identity_.user, kMaxUserNameLength),
                                       identity_.verified ? QStringLiteral("verified")
                                                          : QStringLiteral("not verified"));
  return QJsonObject{{QStringLiteral("server"), name}};
}

// An absent or null "user" gives an empty name. A name of 65 characters is refused, not cut. The
// caller has already checked that a second parameter is an object.
QString Dispatcher::reportedUserName(const QJsonArray& params) {
  if (params.size() < 2) return {};
  const QJsonValue user = params.at(1).toObject().value(QStringLiteral("user"));
  if (user.isUndefined() || user.isNull()) return {};
  if (!user.isString() || user.toString().size() > kMaxUserNameLength)
    throw wire::RpcFault(
        rpc::kInvalidParams,
        QStringLiteral("\"user\" must be a text of at most %1 characters").arg(kMaxUserNameLength));
  return user.toString();
}

void Dispatcher::beginLogin(const rpc::Request& request) {
  const QJsonArray& params = request.params;
  if (module_ || identity_.verified)
    throw wire::RpcFault(rpc::kInvalidRequest,
                         QStringLiteral("\"login\" comes once, before \"open\""));
  if (params.size() != 2 || !params.at(0).isString() || !params.at(1).isString())
    throw wire::RpcFault(rpc::kInvalidParams,
                         QStringLiteral("\"login\" takes two parameters: user and password"));
  pendingLogin_ = PendingLogin{request.id, params.at(0).toString(), params.at(1).toString(), std::nullopt};
}

QByteArray Dispatcher::finishLogin(const PendingLogin& login, LoginOutcome outcome) {
  if (login.newPassword) return finishPasswordChange(login, outcome);
  switch (outcome) {
    case LoginOutcome::Accepted:
      identity_.user = login.user;
      identity_.verified = true;
      qCDebug(lcRpc).noquote()
          << QStringLiteral("%1 logged in as %2").arg(peer_, logSafe(login.user));
      return rpc::encodeResult(login.id, QJsonObject{{QStringLiteral("user"), login.user}});
    case LoginOutcome::Refused:
      return rpc::encodeAnswer(fault(login.id, QLatin1String(rpc::kLoginMethod),
                                     rpc::kInvalidCredentials,
                                     QStringLiteral("invalid credentials")));
    case LoginOutcome::Unavailable:
      return rpc::encodeAnswer(fault(login.id, QLatin1String(rpc::kLoginMethod),
                                     rpc::kInternalError,
                                     QStringLiteral("the users cannot be read now; try again later")));
    case LoginOutcome::Busy:
    case LoginOutcome::Again:
      break;
  }
  return rpc::encodeAnswer(fault(login.id, QLatin1String(rpc::kLoginMethod), rpc::kLoginBusy,
                                 QStringLiteral("too many logins at once; try again later")));
}

std::optional<wire::JsonText> Dispatcher::beginPasswordChange(const rpc::Request& request) {
  const QJsonArray& params = request.params;
  if (params.size() != 3 || !params.at(0).isString() || !params.at(1).isString() ||
      !params.at(2).isString())
    throw wire::RpcFault(rpc::kInvalidParams,
                         QStringLiteral("\"ChangePassword\" takes three parameters: user, current "
                                        "password and new password"));
  const QString user = params.at(0).toString();
  const QString replacement = params.at(2).toString();
  // The rules are checked first: a new password they refuse costs no turn and no check.
  if (const std::optional<QString> refusal = loginService_->passwordRefusal(user, replacement))
    return wire::writeServerResult(wire::ServerResult::refused(*refusal));
  pendingLogin_ = PendingLogin{request.id, user, params.at(1).toString(), replacement};
  return std::nullopt;
}

QByteArray Dispatcher::finishPasswordChange(const PendingLogin& change, LoginOutcome outcome) {
  const auto answer = [&](const wire::ServerResult& result) {
    return rpc::encodeResult(change.id, wire::writeServerResult(result));
  };
  switch (outcome) {
    case LoginOutcome::Accepted:
      try {
        loginService_->setPassword(change.user, *change.newPassword, client_);
      } catch (const std::exception& e) {
        qCWarning(lcRpc).noquote() << QStringLiteral("%1 password of user \"%2\" not changed: %3")
                                          .arg(peer_, logSafe(change.user), QString::fromUtf8(e.what()));
        return answer(wire::ServerResult::refused(kPasswordNotChanged));
      }
      return answer(wire::ServerResult::success({}));
    case LoginOutcome::Refused:
      return answer(wire::ServerResult::refused(QStringLiteral("Usuário ou senha atual inválidos.")));
    case LoginOutcome::Unavailable:
      return answer(wire::ServerResult::refused(kPasswordNotChanged));
    case LoginOutcome::Busy:
    case LoginOutcome::Again:
      break;
  }
  return answer(
      wire::ServerResult::refused(QStringLiteral("Muitas tentativas; tente novamente em instantes.")));
}

QList<Grant> Dispatcher::grantsOfUser() {
  // Where no login is required, everybody may do everything.
  if (!rightsEnforced()) return {{kEveryCompany, Right::Alterar}};
  // Asked again on each call, so no grants are cached here. Without a rights service the list is
  // empty.
  return rights_ ? rights_->grants(identity_.user) : QList<Grant>{};
}

// Without a parameter it returns one row for each grant; with a company's code, a single row
// holding the user's right on that company, or a refusal if there is none.
wire::JsonText Dispatcher::getDireitos(const QJsonArray& params) {
  if (params.size() > 1 || (params.size() == 1 && !params.at(0).isString()))
    throw wire::RpcFault(rpc::kInvalidParams,
                         QStringLiteral("\"%1\" takes no parameter or a company's code")
                             .arg(QLatin1String(rpc::kRightsMethod)));
  const QList<Grant> grants = grantsOfUser();
  wire::RecordSet records;
  QList<Grant> rows = grants;
  if (!params.isEmpty()) {
    const QString company = params.at(0).toString();
    // Reduces the grants to the one right that holds for this company.
    const Right right = rightOn(grants, company);
    if (right == Right::None)
      return refuseWithoutRight(identity_, QLatin1String(rpc::kRightsMethod), Right::Consultar,
                                company);
    rows = {{company, right}};
  }
  // The column is at least 2 wide and grows to the longest code: codes of 2 and 5 characters give
  // 5, and an empty list keeps 2.
  int codeSize = 2;
  for (const Grant& row : std::as_const(rows))
    codeSize = std::max(codeSize, int(row.company.size()));
  records.fields = {{QStringLiteral("CDEMPRESA"), wire::FieldKind::Text, codeSize, {}},
                    {QStringLiteral("IDDIREITO"), wire::FieldKind::Text, 9, {}}};
  // A user without grants gets a record set with both fields and no rows.
  for (const Grant& row : std::as_const(rows))
    records.rows.append({row.company, rightName(row.right)});
  return wire::writeServerResult(records);
}

rpc::Answer Dispatcher::fault(const rpc::Id& id, const QString& method, int code,
                              const QString& message) {
  rpc::Answer reply;
  reply.id = id;
  reply.isError = true;
  reply.errorCode = code;
  // Internal errors reach the operator's log only: their text may describe the server's
  // insides, which are no business of the client.
  if (code == rpc::kInternalError) {
    qCWarning(lcRpc).noquote() << QStringLiteral("%1 internal error in %2: %3")
                                      .arg(peer_, logSafe(method), logSafe(message, 500));
    reply.errorMessage = kInternalErrorMessage;
  } else {
    const QString line = QStringLiteral("%1 fault %2 in %3: %4")
                             .arg(peer_)
                             .arg(code)
                             .arg(logSafe(method), logSafe(message, 200));
    // A desk learns that it must log in from the refusal of its first call: a step of a
    // normal session, not news for the operator.
    if (code == rpc::kAuthenticationRequired)
      qCDebug(lcRpc).noquote() << line;
    else
      qCInfo(lcRpc).noquote() << line;
    reply.errorMessage = message;
  }
  return reply;
}

}  // namespace appserver
