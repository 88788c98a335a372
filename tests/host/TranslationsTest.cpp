// The host speaks Brazilian Portuguese: Qt's standard buttons and the default locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

#include "host/Translations.h"

namespace {

// The buttons get their texts from Qt's own translation file, while QLocale() shows the default
// locale. The "&" is dropped because it only marks the shortcut key.
TEST(TranslationsTest, StandardButtonsAndNumbersArePortuguese) {
  ASSERT_TRUE(host::installPortuguese(*qApp))
      << "qtbase_pt_BR.qm missing: install qt6-translations-l10n";
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Sim");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&'), "Não");
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancelar");
  EXPECT_EQ(QLocale().name(), "pt_BR");
  // A dot groups the thousands and a comma starts the decimals.
  EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), "1.234,50");
}

}  // namespace
