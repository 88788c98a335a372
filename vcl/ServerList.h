#pragma once
// The application servers that a connection may use: a list written "host", "host:port" or
// "[IPv6]:port", separated by commas ("a,b:4001"). An item without a port takes the default
// port. A connect tries them in turn; the one that answered last goes first.

#include <QList>
#include <QString>

#include "vcl/VclExport.h"

struct VCL_EXPORT TServerAddress {
  QString host;
  int port = 0;

  // "host:port", with brackets around an IPv6 address.
  QString Text() const;
  bool operator==(const TServerAddress&) const = default;
};

struct VCL_EXPORT TServerList {
  QList<TServerAddress> servers;  // in the order written
  bool invalid = false;
  // The first item that is not a server's address, with the default port when it names none.
  QString invalidAddress;
};

// Reads `text` with `defaultPort` for the items without one. An empty item, a host with
// spaces or a port outside 1..65535 makes the list invalid; so does a default port outside
// that range when an item needs it.
VCL_EXPORT TServerList ParseServerList(const QString& text, int defaultPort);

// "a:4000, b:4001": the servers of `text` for a person to read (an invalid list: its first
// invalid item).
VCL_EXPORT QString ServerListText(const QString& text, int defaultPort);

// The servers in the order a connect tries them: `first` (when it is in the list) ahead of
// the others, which keep their order.
VCL_EXPORT QList<TServerAddress> ServersInTurn(const QList<TServerAddress>& servers,
                                               const TServerAddress& first);
