/*
 * Helpers for typed codes, error messages and server results. A failure leaves here either as an
 * exception carrying its text or, once a dialog has shown the text, as a silent abort, so the user
 * reads it once.
 */
#include "hal/Consiste.h"

#include <QJsonObject>

#include "vcl/Dialogs.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"
#include "vcl/SysUtils.h"

namespace Consiste {

QString Ajusta(const QString& text, int width) {
  const QString code = text.trimmed();
  // "5" with width 3 gives "005", and a blank text gives "000"; test with EmptyString first where
  // blank must stay distinct.
  return code.size() >= width ? code : code.rightJustified(width, QLatin1Char('0'));
}

bool EmptyString(const QString& text) {
  return text.trimmed().isEmpty();
}

void MensErro(const QString& text, bool abort) {
  MessageDlg(text, mtError, mbOK, 0);
  if (abort) Abort();
}

QVariant CheckResultServ(const QVariant& result, bool raise, int helpContext) {
  if (result.typeId() != QMetaType::QJsonObject)
    throw Exception(QStringLiteral("Resposta inesperada do servidor de aplicação."));
  wire::ServerResult decoded;
  // A malformed answer raises a plain Exception whatever `raise` says, and no PacketError reaches
  // the callers.
  try {
    decoded = wire::decodeServerResult(result.toJsonObject());
  } catch (const wire::PacketError&) {
    throw Exception(QStringLiteral("Resposta inesperada do servidor de aplicação."));
  }
  if (decoded.ok) return QVariant(decoded.packet);
  const QString message = decoded.message.isEmpty()
                              ? QStringLiteral("O servidor de aplicação recusou a operação.")
                              : decoded.message;
  if (raise) throw EResultRefused(message, decoded.kind, decoded.conflictToo);
  MessageDlg(message, mtError, mbOK, helpContext);
  // Abort leaves by throwing, so no return value is needed here.
  Abort();
}

}  // namespace Consiste
