#include "vcl/ServerList.h"

#include <QHostAddress>
#include <QStringList>
#include <optional>

namespace {

bool ValidPort(int port) {
  return port >= 1 && port <= 65535;
}

std::optional<int> PortOf(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || !ValidPort(port)) return std::nullopt;
  return port;
}

std::optional<TServerAddress> ParseItem(const QString& item, int defaultPort) {
  QString host = item;
  QString port;
  if (item.startsWith(QLatin1Char('['))) {
    const qsizetype close = item.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    host = item.mid(1, close - 1);
    const QString rest = item.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))) return std::nullopt;
    if (!rest.isEmpty()) port = rest.mid(1);
    if (!rest.isEmpty() && port.isEmpty()) return std::nullopt;
  } else if (item.count(QLatin1Char(':')) == 1) {
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    host = item.left(colon);
    port = item.mid(colon + 1);
    if (port.isEmpty()) return std::nullopt;
  } else if (item.count(QLatin1Char(':')) > 1 &&
             QHostAddress(item).protocol() != QAbstractSocket::IPv6Protocol) {
    return std::nullopt;  // several colons make a bare IPv6 address or nothing
  }
  if (host.isEmpty() || host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('\t')))
    return std::nullopt;
  if (port.isEmpty()) {
    if (!ValidPort(defaultPort)) return std::nullopt;
    return TServerAddress{host, defaultPort};
  }
  const std::optional<int> number = PortOf(port);
  if (!number) return std::nullopt;
  return TServerAddress{host, *number};
}

}  // namespace

QString TServerAddress::Text() const {
  const bool ipv6 = host.contains(QLatin1Char(':'));
  return QStringLiteral("%1:%2").arg(ipv6 ? QStringLiteral("[%1]").arg(host) : host).arg(port);
}

TServerList ParseServerList(const QString& text, int defaultPort) {
  TServerList list;
  for (const QString& written : text.split(QLatin1Char(','))) {
    const QString item = written.trimmed();
    const std::optional<TServerAddress> server = ParseItem(item, defaultPort);
    if (!server) {
      list.invalid = true;
      const bool namesPort =
          item.count(QLatin1Char(':')) == 1 || item.contains(QLatin1String("]:"));
      list.invalidAddress = namesPort ? item : TServerAddress{item, defaultPort}.Text();
      list.servers.clear();
      return list;
    }
    list.servers.append(*server);
  }
  return list;
}

QString ServerListText(const QString& text, int defaultPort) {
  const TServerList list = ParseServerList(text, defaultPort);
  if (list.invalid) return list.invalidAddress;
  QStringList texts;
  for (const TServerAddress& server : list.servers) texts.append(server.Text());
  return texts.join(QStringLiteral(", "));
}

QList<TServerAddress> ServersInTurn(const QList<TServerAddress>& servers,
                                    const TServerAddress& first) {
  QList<TServerAddress> inTurn = servers;
  const qsizetype at = inTurn.indexOf(first);
  if (at > 0) inTurn.move(at, 0);
  return inTurn;
}
