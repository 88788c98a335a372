#include "HostServices.h"

#include "LocalCache.h"
#include "ModuleLoader.h"

namespace host {

HostServices::HostServices(const HostSettings& settings, LocalCache& cache, ModuleLoader& loader,
                           StatusSink showStatus)
    : settings_(settings), cache_(cache), loader_(loader), showStatus_(std::move(showStatus)) {}

QString HostServices::WebURL() {
  return settings_.serverHost;
}

int HostServices::WebPort() {
  return settings_.serverPort;
}

void HostServices::AtualizaLocalCache(const QVariantList& tables) {
  const QStringList refreshed = cache_.refresh(tables);
  if (!refreshed.isEmpty() && showStatus_)
    showStatus_(
        QStringLiteral("Cache local atualizado: %1").arg(refreshed.join(QStringLiteral(", "))));
}

void HostServices::SetUnloadBPL(TClass screenClass, TObject* screen) {
  loader_.screenDestroyed(screenClass, screen);
}

int HostServices::ConnectTimeoutMs() {
  return settings_.connectTimeoutMs;
}

int HostServices::ReplyTimeoutMs() {
  return settings_.replyTimeoutMs;
}

}  // namespace host
