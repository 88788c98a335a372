#pragma once
// The host speaks Brazilian Portuguese: its users are in Brazil and every text of the screens
// is Portuguese. Qt's own texts (standard buttons "Sim", "Não", "Cancelar") come from Qt's
// translation catalogue, numbers and dates follow the pt_BR locale.

class QCoreApplication;

namespace host {

// Sets the default locale to pt_BR and installs Qt's pt_BR translations into `app`. Returns
// false (and logs where it looked) when the catalogue is not installed (Debian package
// qt6-translations-l10n); Qt's texts then stay in English.
bool installPortuguese(QCoreApplication& app);

}  // namespace host
