#pragma once
// The application's own icon (dist/icons), built into the host: every window carries it, also
// where no icon theme is installed.

#include <QIcon>

namespace host {

QIcon applicationIcon();

}  // namespace host
