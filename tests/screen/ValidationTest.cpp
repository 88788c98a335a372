// The checks that Confirm runs, in their order: the mask, the day, the supplier type. A
// rejection shows its message, focuses the edit under check (mask and day) and posts
// nothing; a value that passes is stored.

#include "ScreenTest.h"

namespace {

// Adds to the screen fixture what a rejected Confirm must look like. The tests compare the whole
// list of dialog texts, so a second message fails them as surely as a wrong one.
class ValidationTest : public ScreenTest {
 public:
  // Looks at the calls recorded since the last ClearCalls, so a test that saves more than once has
  // to clear the log before the Confirm it examines.
  bool SaveSent() const { return host.server.CalledMethods().contains("SetParamEmpresa"); }
  // A rejected Confirm leaves the edit as it was: nothing posted, the buttons and the lock on.
  void ExpectStillEditing() {
    EXPECT_TRUE(Editing());
    EXPECT_FALSE(SaveSent());
    EXPECT_TRUE(screen->sbtConfirma->Enabled());
    EXPECT_TRUE(screen->sbtCancela->Enabled());
    // Not the plain opposite of StripUnlocked: a strip with only some parts disabled, or with the
    // wrong colour, satisfies neither.
    EXPECT_TRUE(StripLocked());
  }
};

// Runs each mask on a freshly opened screen, because a rejected row leaves the previous screen in
// edit with its company strip locked.
TEST_F(ValidationTest, MaskOutcomes) {
  const QString begin = QStringLiteral("O primeiro nível não pode começar com ponto.");
  // Compared character by character, so the two spaces before "na" are part of the expected text.
  const QString twoDots = QStringLiteral("Não podem existir dois pontos seguidos(..)  na máscara.");
  const QString endNine =
      QStringLiteral("O último nível deve possuir apenas a máscara numérica. 9.");
  // Some rows break two rules at once and so fix the order of the checks: leading dot, double dot,
  // trailing dot. "..9" starts with a dot and has a pair, and gets the first message; "a.." has a
  // pair and ends with a dot, and gets the second. "a.9999.aa" passes, so letters in the last
  // level are accepted.
  const struct {
    const char* mask;
    QString rejection;  // empty: passes
  } cases[] = {
      {"a.9999.999", {}}, {"", {}},
      {"a", {}},          {"9", {}},
      {"a9a", {}},        {"a.9999.aa", {}},
      {".a", begin},      {".", begin},
      {"..9", begin},     {"a..9", twoDots},
      {"a..", twoDots},   {"9.9..", twoDots},
      {"a.", endNine},    {"a.9999.999.", endNine},
  };
  for (const auto& each : cases) {
    const QString mask = QString::fromUtf8(each.mask);
    SCOPED_TRACE(mask.toStdString());
    host.Close();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    LoadCompany(QStringLiteral("02"));  // the mask is free; the day "15" is valid
    // Clears what earlier rows and the load recorded: a save left over from a passing row would
    // make SaveSent true for a rejected one.
    host.server.ClearCalls();
    host.dialogs.shown.clear();
    // Read again in each row, since an earlier passing row may have changed the stored mask.
    const QString storedBefore = Stored("02", "CDPICTBEM").toString();
    Retype(screen->dbeCDPICTBEM, mask);
    // Makes sure the keys produced exactly this mask; otherwise the outcome below would belong to
    // some other text.
    ASSERT_EQ(screen->dbeCDPICTBEM->Text(), mask);
    ASSERT_TRUE(Editing());
    Confirm();

    if (each.rejection.isEmpty()) {
      EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
      EXPECT_EQ(State(), dsBrowse);
      // toString gives "" for a null QVariant, so the empty mask passes here whether the column
      // holds NULL or an empty string.
      EXPECT_EQ(Stored("02", "CDPICTBEM").toString(), mask);
    } else {
      EXPECT_EQ(host.dialogs.Texts(), QStringList{each.rejection});
      EXPECT_EQ(FocusedName(), QStringLiteral("dbeCDPICTBEM"));
      EXPECT_EQ(screen->dbeCDPICTBEM->Text(), mask);
      ExpectStillEditing();
      EXPECT_EQ(Stored("02", "CDPICTBEM").toString(), storedBefore);
    }
  }
}

// Covers both ends of the range 01 to 31 and the values just outside it. The check also rewrites
// the edit to two digits, and does so before it rejects: "7" becomes "07" and passes, while an
// empty edit becomes "00" and is refused.
TEST_F(ValidationTest, DayOutcomesWithTheDayMethod) {
  const QString invalid = QStringLiteral("Número do dia inválido. Deve ser entre 01 e 31.");
  const struct {
    const char* typed;
    const char* shown;  // after the check
    bool passes;
  } cases[] = {
      {"7", "07", true},   {"31", "31", true},  {"01", "01", true}, {"00", "00", false},
      {"32", "32", false}, {"99", "99", false}, {"", "00", false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.typed);
    host.Close();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    LoadCompany(QStringLiteral("02"));  // method "3", day "15"
    host.server.ClearCalls();
    host.dialogs.shown.clear();
    const QString storedBefore = Stored("02", "NRDIAAQUIBEM").toString();
    Retype(screen->dbeNRDIAAQUIBEM, QString::fromUtf8(each.typed));
    ASSERT_TRUE(Editing());
    // Takes the focus off the day edit first, so that finding it there after a rejection proves
    // that the check put it back.
    screen->chkContabeis->SetFocus();
    Confirm();

    // Checked for passing and failing rows alike, because the padded text stays in the edit after
    // a rejection too.
    EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QString::fromUtf8(each.shown));
    if (each.passes) {
      EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
      EXPECT_EQ(Stored("02", "NRDIAAQUIBEM").toString(), QString::fromUtf8(each.shown));
    } else {
      EXPECT_EQ(host.dialogs.Texts(), QStringList{invalid});
      EXPECT_EQ(FocusedName(), QStringLiteral("dbeNRDIAAQUIBEM"));
      ExpectStillEditing();
      EXPECT_EQ(Stored("02", "NRDIAAQUIBEM").toString(), storedBefore);
    }
  }
}

TEST_F(ValidationTest, DayIsNotExaminedWithTheOtherMethods) {
  const struct {
    // A pointer to member, not a pointer to the radio button: each row opens a new screen, and the
    // button is looked up in that screen when it is clicked.
    TRadioButton* TfrmParametroGestao::*radio;
    const char* code;
  } cases[] = {
      {&TfrmParametroGestao::rdbDepreIntegMes, "1"},
      {&TfrmParametroGestao::rdbDeprProporMes, "2"},
      {&TfrmParametroGestao::rdbDepMesSeg, "4"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.code);
    host.Close();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    LoadCompany(QStringLiteral("02"));  // method "3", day "15"
    host.dialogs.shown.clear();
    ClickOn(screen->*each.radio);
    // The click on the radio button alone must put the dataset in edit; without that, the Confirm
    // below would have no change to save.
    ASSERT_EQ(State(), dsEdit);
    // Whatever the disabled day edit holds is neither checked nor stored.
    screen->dbeNRDIAAQUIBEM->SetText(QStringLiteral("99"));
    Confirm();

    EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
    EXPECT_EQ(Stored("02", "IDTPCALCDEPREC").toString(), QString::fromUtf8(each.code));
    // The typed "99" must not reach the table; NULL and an empty string both satisfy this
    // comparison.
    EXPECT_EQ(Stored("02", "NRDIAAQUIBEM").toString(), QString());
  }
}

// Makes the day and the mask wrong together, so the single message shows which check ran first.
// The day is typed first, which rules out that the order of typing decides.
TEST_F(ValidationTest, MaskIsCheckedBeforeTheDay) {
  LoadCompany(QStringLiteral("02"));
  Retype(screen->dbeNRDIAAQUIBEM, QStringLiteral("32"));
  Retype(screen->dbeCDPICTBEM, QStringLiteral(".a"));
  Confirm();
  EXPECT_EQ(host.dialogs.Texts(),
            QStringList{QStringLiteral("O primeiro nível não pode começar com ponto.")});
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QStringLiteral("32"));  // not reached
  ExpectStillEditing();
}

TEST_F(ValidationTest, DayIsCheckedBeforeTheSupplierType) {
  LoadCompany(QStringLiteral("02"));
  Retype(screen->dbeNRDIAAQUIBEM, QStringLiteral("32"));
  // Set from code because the edit is hidden and can't take keys.
  screen->dbeTipoFornec->SetText(QStringLiteral("999"));  // no such supplier type
  // Drops the calls made while loading, so that the empty list below speaks for Confirm alone:
  // neither a lookup nor a save.
  host.server.ClearCalls();
  Confirm();
  EXPECT_EQ(host.dialogs.Texts(),
            QStringList{QStringLiteral("Número do dia inválido. Deve ser entre 01 e 31.")});
  EXPECT_TRUE(host.server.Calls().isEmpty());  // the supplier type was not asked for
  ExpectStillEditing();
}

// The supplier-type edit is hidden on this screen, so its check runs as its exit handler and
// Confirm run it.
TEST_F(ValidationTest, SupplierTypeCheckOutcomes) {
  // Codes are padded with zeros to three digits before they are sent, so "4" goes out as "004" and
  // the edit shows it that way. An empty code passes without asking the server.
  const struct {
    const char* code;
    const char* sent;  // nullptr: no call
    const char* name;
    bool passes;
  } cases[] = {
      {"", nullptr, "", true},
      {"4", "004", "Locação de veículos", true},
      {"001", "001", "Seguradoras", true},
      {"5", "005", "", false},
  };
  LoadCompany(QStringLiteral("02"));
  for (const auto& each : cases) {
    SCOPED_TRACE(each.code);
    screen->dbeTipoFornec->SetText(QString::fromUtf8(each.code));
    // A marker that shows whether the handler touched the name: a found code replaces it, an
    // unknown code empties it, and an empty code leaves it alone.
    screen->edtNMRAZSOCFORN->SetText(QStringLiteral("nome anterior"));
    const QString focusBefore = FocusedName();
    host.server.ClearCalls();
    host.dialogs.shown.clear();
    if (each.passes) {
      EXPECT_NO_THROW(screen->dbeTipoFornecExit(screen->dbeTipoFornec));
      EXPECT_TRUE(host.dialogs.shown.isEmpty());
    } else {
      // The exception is what stops the caller: an unknown code shows its message and then aborts,
      // so the steps after the check do not run.
      EXPECT_THROW(screen->dbeTipoFornecExit(screen->dbeTipoFornec), EAbort);
      EXPECT_EQ(host.dialogs.Texts(),
                QStringList{QStringLiteral("Tipo de fornecedor não cadastrado.")});
      EXPECT_TRUE(screen->cdsTipoForn->IsEmpty());
    }
    const QList<LocalAppServer::Call> calls = host.server.Calls();
    if (each.sent) {
      // Has to be an ASSERT, since the next lines index the first call and would read past an
      // empty list.
      ASSERT_EQ(calls.size(), 1);
      EXPECT_EQ(calls[0].method, QStringLiteral("GetTipoForn"));
      EXPECT_EQ(calls[0].arguments, (QVariantList{QString::fromUtf8(each.sent), QString()}));
      EXPECT_EQ(screen->dbeTipoFornec->Text(), QString::fromUtf8(each.sent));
      EXPECT_EQ(screen->edtNMRAZSOCFORN->Text(), QString::fromUtf8(each.name));
    } else {
      EXPECT_TRUE(calls.isEmpty());
      EXPECT_EQ(screen->edtNMRAZSOCFORN->Text(), QStringLiteral("nome anterior"));
    }
    EXPECT_EQ(FocusedName(), focusBefore);
  }
}

TEST_F(ValidationTest, EveryConfirmChecksTheSupplierTypeShown) {
  // Company 01 holds "001": the check asks the server at each Confirm.
  LoadCompany(QStringLiteral("01"));
  // Any change will do here: it puts the screen in edit without touching the supplier type, so the
  // lookup below can't come from a changed code.
  ClickOn(screen->chkContabeis);
  host.server.ClearCalls();
  Confirm();
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  // Exactly two calls, in this order: the lookup has to come before the save that it can prevent.
  ASSERT_EQ(host.server.Calls().size(), 2);
  EXPECT_EQ(host.server.Calls()[0].method, QStringLiteral("GetTipoForn"));
  EXPECT_EQ(host.server.Calls()[0].arguments, (QVariantList{QStringLiteral("001"), QString()}));
  EXPECT_EQ(host.server.Calls()[1].method, QStringLiteral("SetParamEmpresa"));

  // A code the server does not know stops every Confirm, with the controls still hidden.
  ClickOn(screen->chkContabeis);
  // The successful Confirm ended the edit, so the click above starts a new one before the unknown
  // code goes in.
  screen->dbeTipoFornec->SetText(QStringLiteral("9"));
  const QString focusBefore = FocusedName();
  // Tries twice, so that a first rejection can't leave anything behind that lets the second
  // Confirm through.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    host.dialogs.shown.clear();
    host.server.ClearCalls();
    Confirm();
    EXPECT_EQ(host.dialogs.Texts(),
              QStringList{QStringLiteral("Tipo de fornecedor não cadastrado.")});
    // Each attempt asks the server again and stops there, with no save after the lookup.
    EXPECT_EQ(host.server.CalledMethods(), QStringList{"GetTipoForn"});
    EXPECT_EQ(FocusedName(), focusBefore);
    EXPECT_FALSE(screen->dbeTipoFornec->Visible());
    ExpectStillEditing();
  }
}

}  // namespace
