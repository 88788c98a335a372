#pragma once
// The TCP connect of a socket transport to the first application server of a list that
// accepts it, each server within its own connect timeout.

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include "vcl/ServerList.h"

// A connected descriptor, the server it reaches and the deadline of that server's connect
// (the TLS handshake that follows keeps to it).
struct TServerStream {
  int descriptor = -1;
  TServerAddress server;
  QDeadlineTimer deadline;
};

// Tries `servers` in order, each within `timeoutMs`, calling the wait hook while it waits.
// Raises Exception naming each server and why it could not be reached when none accepts.
TServerStream ConnectFirstServer(const QList<TServerAddress>& servers, int timeoutMs);

// A timeout in seconds as the user reads it ("5", "0,3").
QString SecondsText(int ms);
