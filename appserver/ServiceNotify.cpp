#include "appserver/ServiceNotify.h"

#include <systemd/sd-daemon.h>

namespace appserver {

void notifyReady(const QString& status) {
  const QByteArray message = "READY=1\nSTATUS=" + status.toUtf8();
  sd_notify(0, message.constData());
}

void notifyStopping() {
  sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}

}  // namespace appserver
