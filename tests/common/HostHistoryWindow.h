#pragma once
// The history window of the real host, opened from its menu as a user opens it, for the
// tests that drive it: its company code edit takes a code typed followed by Tab.

#include <QAction>
#include <QTest>

#include "host/HostApplication.h"
#include "host/MainWindow.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

// The window, or nullptr when the host's menu has no history entry or the window did not open.
inline TCustomForm* OpenHistoryWindow(host::HostApplication& host) {
  auto* entry = host.mainWindow().findChild<QAction*>(QStringLiteral("HistoricoParametros"));
  if (!entry) return nullptr;
  entry->trigger();
  return dynamic_cast<TCustomForm*>(
      Application->FindComponent(QStringLiteral("frmHistoricoParametros")));
}

// Types `code` into the window's company code edit and leaves it with Tab; false when the
// window has no such edit.
inline bool TypeCompanyCode(TCustomForm* history, const QString& code) {
  auto* edit = dynamic_cast<TWinControl*>(history->FindComponent(QStringLiteral("medEmpresa")));
  if (!edit) return false;
  edit->SetFocus();
  QTest::keyClicks(edit->Widget(), code);
  QTest::keyClick(edit->Widget(), Qt::Key_Tab);
  return true;
}
