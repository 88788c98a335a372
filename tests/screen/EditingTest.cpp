// How an edit of the record starts (and when it does not), what the method radios do to the
// day, the mask example, and the key filters of the edits.

#include <QLineEdit>

#include "ScreenTest.h"

namespace {

// Loads a company, acts on the screen with clicks and keys as a user would, and checks whether the
// record left browse state. A company with a stored record goes to dsEdit and one without (04) to
// dsInsert. LoadCompany comes first in each test, because the stored method, day and mask decide
// which controls are enabled and what counts as a change. One table lists the actions that start
// an edit and another those that do not. The other tests follow single controls: the supplier
// lookup, the method radios, the mask example and the key filters.
class EditingTest : public ScreenTest {
 public:
  // Opens the supplier-type lookup as the screen's handlers do (its button is hidden) and
  // closes the list without a choice.
  void OpenSupplierLookupAndCancel() {
    // The script is set up before the click, because the dialog it has to close opens inside
    // Click(). Ran() afterwards shows that a dialog really appeared.
    ModalScript script([](QDialog* dialog) { dialog->reject(); });
    screen->btpTipoForn->Click();
    EXPECT_TRUE(script.Ran());
  }
  // Puts the cursor at the end of the edit's text and types.
  void TypeAtEnd(TWinControl* edit, const QString& text) {
    // End drops any selection that taking the focus may have made, so the text is appended instead
    // of replacing what is there. An empty text only places the cursor, for callers that press
    // Backspace next.
    edit->SetFocus();
    Key(Qt::Key_End);
    Type(text);
  }
};

// One way to start an edit. The action receives the screen as an argument because the table is
// built once, while the loop opens a new screen for each case. The strings are UTF-8.
struct EditStart {
  const char* name;
  const char* company;
  std::function<void(EditingTest*, TfrmParametroGestao*)> act;
  TDataSetState expected;
};

TEST_F(EditingTest, EachWayAnEditStartsLocksTheStrip) {
  // Each company is picked so that the action is a real change: 01 holds another method than the
  // one clicked, and 03 has rdbDepMesSeg checked before the day method is chosen. The same control
  // on 04 must give dsInsert instead of dsEdit.
  const EditStart cases[] = {
      {"typing in the mask", "02",
       [](EditingTest* t, TfrmParametroGestao* s) { t->TypeAtEnd(s->dbeCDPICTBEM, "9"); }, dsEdit},
      {"typing in the minimum value", "01",
       [](EditingTest* t, TfrmParametroGestao* s) { t->TypeAtEnd(s->dbeVRMINDEPBEM, "1"); },
       dsEdit},
      {"typing in the minimum value, no record", "04",
       [](EditingTest* t, TfrmParametroGestao* s) { t->TypeAtEnd(s->dbeVRMINDEPBEM, "1"); },
       dsInsert},
      {"typing in the day", "02",
       [](EditingTest* t, TfrmParametroGestao* s) {
         // Nothing is typed here; Backspace removes the last digit of the stored day, so a
         // deletion has to start an edit just as typing does.
         t->TypeAtEnd(s->dbeNRDIAAQUIBEM, QString());
         t->Key(Qt::Key_Backspace);
       },
       dsEdit},
      {"toggling reuse of codes", "01",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->dbcUtilizaPtrBaix); }, dsEdit},
      {"toggling grouping of items", "03",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->dbcAgrupaItem); }, dsEdit},
      {"another method", "01",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->rdbDeprProporMes); }, dsEdit},
      {"the day method", "03",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->rdbAvaliaAquisiMesInici); }, dsEdit},
      {"a method, no record", "04",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->rdbDepMesSeg); }, dsInsert},
      {"consolidation", "01",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->chkContabeis); }, dsEdit},
      {"consolidation, no record", "04",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->chkContabeis); }, dsInsert},
      {"supplier-type lookup", "01",
       [](EditingTest* t, TfrmParametroGestao*) { t->OpenSupplierLookupAndCancel(); }, dsEdit},
      {"supplier-type lookup, no record", "04",
       [](EditingTest* t, TfrmParametroGestao*) { t->OpenSupplierLookupAndCancel(); }, dsInsert},
  };
  for (const EditStart& each : cases) {
    SCOPED_TRACE(each.name);
    // The previous case left its screen in an edit with the strip locked, so another company
    // cannot simply be loaded there. The old pointer belongs to the closed screen and must be
    // replaced before LoadCompany uses it.
    host.Close();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    LoadCompany(QString::fromUtf8(each.company));
    // These preconditions make the checks after the action meaningful: the lock and the enabled
    // Confirm button can then come only from the action, not from the load.
    ASSERT_EQ(State(), dsBrowse);
    ASSERT_TRUE(StripUnlocked());
    ASSERT_FALSE(screen->sbtConfirma->Enabled());

    each.act(this, screen);

    EXPECT_EQ(State(), each.expected);
    EXPECT_TRUE(screen->sbtConfirma->Enabled());
    EXPECT_TRUE(screen->sbtCancela->Enabled());
    EXPECT_TRUE(StripLocked());
    EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
    EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  }
}

// The order of the lookup's two writes matters. Writing the code clears the name, so if the name
// were written first it would be lost; finding both "002" and "Transportadoras" at the end proves
// that the code went first.
TEST_F(EditingTest, SupplierCodeWrittenClearsItsNameAndTheLookupWritesCodeThenName) {
  LoadCompany(QStringLiteral("02"));
  // The name is filled in first so that there is something for the code's change to clear.
  screen->edtNMRAZSOCFORN->SetText(QStringLiteral("nome anterior"));
  screen->dbeTipoFornec->SetText(QStringLiteral("00"));
  EXPECT_EQ(screen->edtNMRAZSOCFORN->Text(), QString());

  // The lookup's button is hidden: opened as its handlers would be, a row chosen by keys.
  ModalScript script([](QDialog* dialog) {
    // The filter text narrows the list to the wanted supplier type, and Return in the same edit
    // takes the row and closes the dialog.
    auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFiltro"));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("Transp"));
    QTest::keyClick(filter, Qt::Key_Return);
  });
  screen->btpTipoForn->Click();
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(screen->dbeTipoFornec->Text(), QStringLiteral("002"));
  EXPECT_EQ(screen->edtNMRAZSOCFORN->Text(), QStringLiteral("Transportadoras"));
}

TEST_F(EditingTest, SupplierLookupAsksForTheWholeList) {
  LoadCompany(QStringLiteral("01"));
  // Drops the calls that LoadCompany made, so the single call counted below is the lookup's own.
  host.server.ClearCalls();
  ModalScript script([](QDialog* dialog) { dialog->reject(); });
  screen->btpTipoForn->Click();
  ASSERT_TRUE(script.Ran());
  const QList<LocalAppServer::Call> calls = host.server.Calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].method, QStringLiteral("GetTipoForn"));
  EXPECT_EQ(calls[0].arguments, (QVariantList{QString(), QStringLiteral("T")}));
  // The rows stay in the data set although the list was closed without a choice.
  EXPECT_EQ(screen->cdsTipoForn->RecordCount(), 4);
}

// One screen serves all the cases, unlike the table of edit starts: none of them leaves browse
// state, so the strip stays unlocked and the next company can be loaded directly.
TEST_F(EditingTest, NothingStartsAnEdit) {
  const struct {
    const char* name;
    const char* company;
    std::function<void(EditingTest*, TfrmParametroGestao*)> act;
  } cases[] = {
      {"the radio already checked", "03",
       [](EditingTest*, TfrmParametroGestao* s) { ClickOn(s->rdbDepMesSeg); }},
      {"a character the filter discards", "01",
       [](EditingTest* t, TfrmParametroGestao* s) { t->TypeAtEnd(s->dbeVRMINDEPBEM, "x-"); }},
      {"entering and leaving edits", "02",
       [](EditingTest* t, TfrmParametroGestao* s) {
         // The two Tabs go from the mask to the minimum value and on to the first check box, so
         // both edits are entered and left with their text unchanged.
         s->dbeCDPICTBEM->SetFocus();
         t->Tab();
         t->Tab();
       }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    LoadCompany(QString::fromUtf8(each.company));
    each.act(this, screen);
    EXPECT_EQ(State(), dsBrowse);
    EXPECT_FALSE(screen->sbtConfirma->Enabled());
    EXPECT_TRUE(StripUnlocked());
  }
}

// Follows one edit through four method changes. The day is usable only under the day method, and
// leaving that method empties it for good.
TEST_F(EditingTest, MethodRadiosDriveTheDay) {
  LoadCompany(QStringLiteral("01"));  // method "1", no day

  ClickOn(screen->rdbAvaliaAquisiMesInici);
  EXPECT_EQ(State(), dsEdit);
  EXPECT_TRUE(screen->lblNRDIAAQUIBEM->Enabled());
  EXPECT_TRUE(screen->dbeNRDIAAQUIBEM->Enabled());
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Color(), clInfoBk);
  EXPECT_EQ(FocusedName(), QStringLiteral("dbeNRDIAAQUIBEM"));
  // Gives the day a value to lose; without it the empty text expected after the next click would
  // prove nothing. The keys reach the day because the radio's click moved the focus there.
  Type(QStringLiteral("12"));

  ClickOn(screen->rdbDeprProporMes);
  EXPECT_EQ(State(), dsEdit);
  EXPECT_FALSE(screen->lblNRDIAAQUIBEM->Enabled());
  EXPECT_FALSE(screen->dbeNRDIAAQUIBEM->Enabled());
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Color(), clBtnFace);
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QString());
  // The chosen code reaches the record only at the post.
  EXPECT_EQ(screen->cdsParamEmpresaIDTPCALCDEPREC->AsString(), QStringLiteral("1"));

  // Back to the day method: offered again, focused, and it does not bring a day back.
  ClickOn(screen->rdbAvaliaAquisiMesInici);
  EXPECT_TRUE(screen->dbeNRDIAAQUIBEM->Enabled());
  EXPECT_EQ(FocusedName(), QStringLiteral("dbeNRDIAAQUIBEM"));
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QString());

  // The stored method again: the edit that the first click started goes on.
  ClickOn(screen->rdbDepreIntegMes);
  // Choosing the stored method again does not undo the edit: the state depends on an edit having
  // been started, not on a comparison with the stored values.
  EXPECT_EQ(State(), dsEdit);
  EXPECT_TRUE(screen->sbtConfirma->Enabled());
}

TEST_F(EditingTest, LeavingTheDayRadioLeadsToTheDayOnlyWhileEditing) {
  LoadCompany(QStringLiteral("02"));
  // Browsing: Shift+Tab from the radio goes back in the order.
  screen->rdbAvaliaAquisiMesInici->SetFocus();
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedName(), QStringLiteral("dbcAgrupaItem"));

  // Consolidation is used to start the edit because it touches neither the method nor the day, so
  // only the state differs between the two halves of the test.
  ClickOn(screen->chkContabeis);  // starts an edit
  ASSERT_EQ(State(), dsEdit);
  screen->rdbAvaliaAquisiMesInici->SetFocus();
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedName(), QStringLiteral("dbeNRDIAAQUIBEM"));
}

// The example is switched through Enabled alone, on the control and on its Qt widget; it stays
// visible after the focus has left.
TEST_F(EditingTest, MaskExampleIsDrawnOnlyWhileTheMaskHasTheFocus) {
  LoadCompany(QStringLiteral("02"));
  screen->dbeCDPICTBEM->SetFocus();
  EXPECT_TRUE(screen->lblMaskexemplo->Enabled());
  EXPECT_TRUE(screen->lblMaskexemplo->Widget()->isEnabled());
  Tab();
  EXPECT_FALSE(screen->lblMaskexemplo->Enabled());
  EXPECT_TRUE(screen->lblMaskexemplo->Visible());
}

// The second click restores the loaded value, yet the record stays in dsEdit, since an edit does
// not end by itself when the values match again.
TEST_F(EditingTest, ConsolidationToggledTwiceStaysOneEdit) {
  LoadCompany(QStringLiteral("01"));
  ClickOn(screen->chkContabeis);
  ClickOn(screen->chkContabeis);
  EXPECT_EQ(State(), dsEdit);
  EXPECT_TRUE(screen->chkContabeis->Checked());
  // The stored flag changes only at the post.
  EXPECT_EQ(screen->cdsParamEmpresaIDAGRUPCONTATIV->AsString(), QStringLiteral("S"));
}

// Each case appends to whatever the earlier ones left in the same edit, so the expected text is
// built from the text read just before typing. Discarded characters vanish without affecting the
// others: "b8," adds nothing to the mask, while "A" arrives as "a".
TEST_F(EditingTest, KeyFiltersLetOnlyTheirCharactersIn) {
  LoadCompany(QStringLiteral("02"));  // mask, minimum and day all editable
  const struct {
    TWinControl* edit;
    const char* typed;
    const char* appears;
  } cases[] = {
      {screen->dbeCDPICTBEM, "A", "a"},       {screen->dbeCDPICTBEM, "b8,", ""},
      {screen->dbeCDPICTBEM, ".9a", ".9a"},   {screen->dbeVRMINDEPBEM, "-+e", ""},
      {screen->dbeVRMINDEPBEM, "5,.", "5,."}, {screen->dbeNRDIAAQUIBEM, "x-. ", ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.edit->Name().toStdString()) + " <- " + each.typed);
    // The table holds the common TWinControl pointer, which has to be cast to an edit before its
    // text can be read.
    auto* edit = static_cast<TCustomEdit*>(each.edit);
    const QString before = edit->Text();
    TypeAtEnd(edit, QString::fromUtf8(each.typed));
    EXPECT_EQ(edit->Text(), before + QString::fromUtf8(each.appears));
  }
  // Backspace passes every filter.
  TypeAtEnd(screen->dbeNRDIAAQUIBEM, QString());
  Key(Qt::Key_Backspace);
  // The day's own case added nothing, so this is the stored two-digit day less its last digit.
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QStringLiteral("1"));
  // The day and the supplier type take digits only; the supplier edit is hidden, so its
  // filter is run as the edit would run it.
  for (QChar key : QStringLiteral("0123456789")) {
    // The handlers take the key by reference and discard it by setting it to 0. Each gets its own
    // copy, so one filter's result cannot reach the other.
    QChar day = key, supplier = key;
    screen->dbeNRDIAAQUIBEMKeyPress(nullptr, day);
    screen->dbeTipoFornecKeyPress(nullptr, supplier);
    EXPECT_EQ(day, key);
    EXPECT_EQ(supplier, key);
  }
  // Enter (13) and Escape (27) are discarded like letters; of the control characters tried here,
  // only Backspace (8) below gets through.
  for (QChar key : {QChar('a'), QChar('-'), QChar(13), QChar(27), QChar(' ')}) {
    QChar supplier = key;
    screen->dbeTipoFornecKeyPress(nullptr, supplier);
    EXPECT_EQ(supplier, QChar(0)) << int(key.unicode());
  }
  QChar backspace(8);
  screen->dbeTipoFornecKeyPress(nullptr, backspace);
  EXPECT_EQ(backspace, QChar(8));
}

}  // namespace
