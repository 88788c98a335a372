#pragma once
// Tells systemd (a Type=notify service) how the server stands: ready once it listens, then
// stopping. Outside systemd (no NOTIFY_SOCKET) these do nothing.

#include <QString>

namespace appserver {

void notifyReady(const QString& status);
void notifyStopping();

}  // namespace appserver
