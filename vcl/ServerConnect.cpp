#include "vcl/ServerConnect.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QStringList>
#include <cerrno>

#include "vcl/SocketDescriptor.h"
#include "vcl/SysUtils.h"

namespace {

// The error of a server whose name resolves to no address (errno values are positive).
constexpr int kHostNotFound = -1;

// The TCP connect to one server: its descriptor, or -1 and the errno of the failure.
struct ConnectResult {
  int descriptor = -1;
  int error = 0;
};

ConnectResult ConnectToServer(const TServerAddress& server, const QDeadlineTimer& deadline) {
  QList<QHostAddress> addresses;
  if (QHostAddress literal(server.host); !literal.isNull())
    addresses.append(literal);
  else
    addresses = QHostInfo::fromName(server.host).addresses();
  if (addresses.isEmpty()) return {-1, kHostNotFound};
  ConnectResult result;
  for (const QHostAddress& address : addresses) {
    result.descriptor =
        ConnectDescriptor(address, static_cast<quint16>(server.port), deadline, &result.error);
    if (result.descriptor >= 0 || result.error == ETIMEDOUT) break;
  }
  return result;
}

// Why a TCP connect failed, for the user.
QString ReasonText(int error, int timeoutMs) {
  switch (error) {
    case kHostNotFound:
      return QStringLiteral("servidor não encontrado");
    case ECONNREFUSED:
      return QStringLiteral("conexão recusada");
    case ETIMEDOUT:
      return QStringLiteral("o servidor não respondeu em %1 s").arg(SecondsText(timeoutMs));
    case ENETUNREACH:
    case EHOSTUNREACH:
      return QStringLiteral("servidor inacessível");
    default:
      return QStringLiteral("falha de rede");
  }
}

// Each server named with its reason, in the order they were tried.
QString UnreachableText(const QList<TServerAddress>& servers, const QStringList& reasons) {
  if (servers.size() == 1)
    return QStringLiteral("Não foi possível conectar ao servidor de aplicação %1: %2.")
        .arg(servers.first().Text(), reasons.first());
  QStringList each;
  for (qsizetype i = 0; i < servers.size(); ++i)
    each.append(QStringLiteral("%1 (%2)").arg(servers.at(i).Text(), reasons.at(i)));
  const QString last = each.takeLast();
  return QStringLiteral("Não foi possível conectar aos servidores de aplicação %1 e %2.")
      .arg(each.join(QStringLiteral(", ")), last);
}

}  // namespace

TServerStream ConnectFirstServer(const QList<TServerAddress>& servers, int timeoutMs) {
  QStringList reasons;
  for (const TServerAddress& server : servers) {
    const QDeadlineTimer deadline(timeoutMs);
    const ConnectResult result = ConnectToServer(server, deadline);
    if (result.descriptor >= 0) return {result.descriptor, server, deadline};
    reasons.append(ReasonText(result.error, timeoutMs));
  }
  throw Exception(UnreachableText(servers, reasons));
}

QString SecondsText(int ms) {
  if (ms % 1000 == 0) return QString::number(ms / 1000);
  return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(ms / 1000.0, 'g', 3);
}
