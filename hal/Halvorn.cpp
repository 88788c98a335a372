/*
 * Forwards the modules' calls to the host object held in one shared pointer. Most go through
 * Services(), which raises when the pointer is null. The virtual defaults serve hosts that do not
 * override them.
 */
#include "hal/Halvorn.h"

#include "vcl/SysUtils.h"

// Defined here so that the class's vtable is emitted in this library.
THostServices::~THostServices() = default;

int THostServices::ConnectTimeoutMs() {
  return 5000;
}
int THostServices::ReplyTimeoutMs() {
  return 30000;
}
bool THostServices::ServerTls() {
  return false;
}
QString THostServices::ServerCaFile() {
  return {};
}
bool THostServices::ServerLogin(bool, QString&, QString&) {
  return false;
}
void THostServices::MostraStatus(const QString&) {}

namespace Halvorn {
namespace {
THostServices* installed = nullptr;

THostServices& Services() {
  if (!installed) throw Exception(QStringLiteral("Nenhum serviço do hospedeiro está instalado."));
  return *installed;
}
}  // namespace

void InstallHostServices(THostServices* services) {
  // Only the pointer is kept, so the host must remove it before destroying the object.
  installed = services;
}
THostServices* HostServices() {
  // May be null; callers that can work without a host test for that.
  return installed;
}

QString WebURL() {
  return Services().WebURL();
}
int WebPort() {
  return Services().WebPort();
}
void AtualizaLocalCache(const QVariantList& tables) {
  Services().AtualizaLocalCache(tables);
}
void SetUnloadBPL(TClass screenClass, TObject* screen) {
  Services().SetUnloadBPL(screenClass, screen);
}
void MostraStatus(const QString& text) {
  // Bypasses Services() because a status text is no reason to raise.
  if (installed) installed->MostraStatus(text);
}
}  // namespace Halvorn
