#pragma once
// The user's change of their own password on the application server that the host's
// settings name: a connection of its own (TLS, authorities and timeouts from the settings)
// that opens no server object and makes one ChangePassword call.

#include <QString>
#include <optional>

#include "host/HostSettings.h"

namespace host {

// Nothing when the password changed; else why not, for the user: the server's refusal, or
// the message of a connection that failed.
std::optional<QString> changeServerPassword(const HostSettings& settings, const QString& user,
                                            const QString& current, const QString& replacement);

}  // namespace host
