#include "host/HostServices.h"

#include <QApplication>

#include "hal/Netconnection.h"
#include "host/LocalCache.h"
#include "host/ModuleLoader.h"

namespace host {

HostServices::HostServices(const HostSettings& settings, LocalCache& cache, ModuleLoader& loader,
                           StatusSink showStatus, LoginPrompt prompt)
    : settings_(settings),
      cache_(cache),
      loader_(loader),
      showStatus_(std::move(showStatus)),
      prompt_(std::move(prompt)),
      rememberedUser_(settings.serverUser) {
  if (!prompt_)
    prompt_ = [this](const QString& user, bool rejected) {
      return LoginDialog::ask(serverListText(settings_), user, rejected,
                              QApplication::activeWindow());
    };
}

QString HostServices::WebURL() {
  return settings_.serverHost;
}

int HostServices::WebPort() {
  return settings_.serverPort;
}

void HostServices::AtualizaLocalCache(const QVariantList& tables) {
  const QStringList refreshed = cache_.refresh(tables);
  // An empty list of refreshed tables shows no message.
  if (!refreshed.isEmpty() && showStatus_) showStatus_(QStringLiteral("Dados locais atualizados."));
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

namespace host {

bool HostServices::ServerTls() {
  return settings_.serverTls;
}

QString HostServices::ServerCaFile() {
  return settings_.serverCaFile;
}

bool HostServices::ServerLogin(bool rejected, QString& user, QString& password) {
  // Later connections reuse the typed credentials without a prompt; only a first login or a
  // refusal asks.
  if (!typed_ || rejected) {
    const std::optional<Credentials> typed =
        prompt_(typed_ ? typed_->user : rememberedUser_, rejected);
    if (!typed) {
      if (showStatus_) showStatus_(TNetConnection::LoginCancelledText());
      return false;
    }
    typed_ = typed;
    // rememberedUser_ changes only if the file was written, so after a failure the next completed
    // prompt tries to store the name again.
    if (typed_->user != rememberedUser_ && rememberServerUser(settings_, typed_->user))
      rememberedUser_ = typed_->user;
  }
  user = typed_->user;
  password = typed_->password;
  return true;
}

void HostServices::MostraStatus(const QString& text) {
  if (showStatus_) showStatus_(text);
}

QString HostServices::CurrentUser() const {
  return typed_ ? typed_->user : rememberedUser_;
}

void HostServices::PasswordChanged(const QString& user, const QString& password) {
  // A change for another user, or before any login in this run, leaves typed_ alone.
  if (typed_ && typed_->user == user) typed_->password = password;
}

}  // namespace host
