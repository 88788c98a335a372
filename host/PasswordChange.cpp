/*
 * Makes a single password call on a connection that lives only for this function and folds refusal
 * and failure into one optional text, so callers test whether it holds a value.
 */
#include "host/PasswordChange.h"

#include "hal/Consiste.h"
#include "vcl/ScktComp.h"
#include "vcl/SysUtils.h"
#include "wire/Rpc.h"

namespace host {

std::optional<QString> changeServerPassword(const HostSettings& settings, const QString& user,
                                            const QString& current, const QString& replacement) {
  TSocketConnection connection(nullptr);
  connection.SetHost(settings.serverHost);
  connection.SetPort(settings.serverPort);
  connection.SetConnectTimeout(settings.connectTimeoutMs);
  connection.SetReplyTimeout(settings.replyTimeoutMs);
  // Naming an authorities file turns TLS on even when serverTls is false.
  connection.SetUseTls(settings.serverTls || !settings.serverCaFile.isEmpty());
  connection.SetCaFile(settings.serverCaFile);
  try {
    // Never sent twice: a change that got through makes the current password a wrong one.
    const QVariant result =
        connection.AppServer().Call(QLatin1String(wire::rpc::kChangePasswordMethod),
                                    {user, current, replacement}, TResend::rsUnsent);
    Consiste::CheckResultServ(result, true, 0);
  } catch (const Exception& error) {
    // Even an empty message counts as failure, because the optional then holds a value.
    return error.Message();
  }
  return std::nullopt;
}

}  // namespace host
