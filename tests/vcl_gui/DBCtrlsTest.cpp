// Data-aware controls: the field's text on every data event, auto edit on an accepted
// keystroke, no edit from code, write-back at post, and the check box's values.
#include <QCheckBox>
#include <QLineEdit>

#include "vcl/DBClient.h"
#include "vcl/DBCtrls.h"
#include "GuiFixture.h"

// Checks what passes between data-aware controls and their fields. The fixture builds a form with
// a client data set of four fields, a data source and one bound control for each field. Data
// events carry the field's text into the control. In the other direction an accepted key or click
// first starts the edit, the new text then waits in the control, and Post writes it to the field.
// Tests load one row through LoadOne; without it the data set is open but empty.
class DBCtrlsTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form = NewForm();
    // With key preview the form's key handler sees a key before the focused control does, which
    // the test of discarded keys needs for Escape.
    form->SetKeyPreview(true);
    cds = new TClientDataSet(form);
    mask = AddString(QStringLiteral("CDPICTBEM"), 20);
    day = AddString(QStringLiteral("NRDIAAQUIBEM"), 2);
    flag = AddString(QStringLiteral("IDUSAPTRBAIX"), 1);
    value = new TFloatField(form);
    value->SetFieldName(QStringLiteral("VRMINDEPBEM"));
    value->SetDataSet(cds);
    source = new TDataSource(form);
    source->SetDataSet(cds);
    dbeMask = Bind<TDBEdit>(QStringLiteral("CDPICTBEM"), 10);
    dbeDay = Bind<TDBEdit>(QStringLiteral("NRDIAAQUIBEM"), 40);
    dbeValue = Bind<TDBEdit>(QStringLiteral("VRMINDEPBEM"), 70);
    // A limit of the control's own, which the typing test compares with the day edit, whose limit
    // comes from the field's size.
    dbeValue->SetMaxLength(125);
    dbc = Bind<TDBCheckBox>(QStringLiteral("IDUSAPTRBAIX"), 100);
    dbc->SetCaption(QStringLiteral("Reutilizar"));
    // The two values work in both directions: a field text of "S" shows the box checked, and an
    // unchecked box writes "N".
    dbc->SetValueChecked(QStringLiteral("S"));
    dbc->SetValueUnchecked(QStringLiteral("N"));
    // The fields have to be attached before this call, since an open data set accepts no more.
    cds->CreateDataSet();
    ShowActive(form);
  }
  TStringField* AddString(const QString& name, int size) {
    auto* field = new TStringField(form);
    field->SetFieldName(name);
    field->SetSize(size);
    field->SetDataSet(cds);
    return field;
  }
  template <class T>
  T* Bind(const QString& field, int top) {
    auto* control = Place<T>(form, 10, top, 200, 21);
    control->SetDataSource(source);
    control->SetDataField(field);
    return control;
  }
  // The columns repeat the names and text sizes of the fields made in SetUp. The day is always
  // "05", and an invalid QVariant as amount gives a null value.
  void LoadOne(const QString& maskText, const QString& flagText, const QVariant& amount) {
    wire::RecordSet records;
    records.fields = {{QStringLiteral("CDPICTBEM"), wire::FieldKind::Text, 20, {}},
                      {QStringLiteral("NRDIAAQUIBEM"), wire::FieldKind::Text, 2, {}},
                      {QStringLiteral("IDUSAPTRBAIX"), wire::FieldKind::Text, 1, {}},
                      {QStringLiteral("VRMINDEPBEM"), wire::FieldKind::Float, 0, {}}};
    records.rows = {{maskText, QStringLiteral("05"), flagText, amount}};
    cds->LoadRecordSet(records);
  }
  // Types at the end of the edit's text, or over all of it.
  void TypeInto(TDBEdit* edit, const QString& text, bool replace = false) {
    edit->SetFocus();
    // Taking the focus can select the whole text, and typing would then replace it. So the cursor
    // is put at the end, without a selection, unless replacing is wanted.
    if (replace)
      edit->SelectAll();
    else
      static_cast<QLineEdit*>(edit->Widget())->end(false);
    QTest::keyClicks(edit->Widget(), text);
  }

  TForm* form = nullptr;
  TClientDataSet* cds = nullptr;
  TStringField* mask = nullptr;
  TStringField* day = nullptr;
  TStringField* flag = nullptr;
  TFloatField* value = nullptr;
  TDataSource* source = nullptr;
  TDBEdit* dbeMask = nullptr;
  TDBEdit* dbeDay = nullptr;
  TDBEdit* dbeValue = nullptr;
  TDBCheckBox* dbc = nullptr;
};

TEST_F(DBCtrlsTest, ControlsShowTheFieldOnEveryDataEvent) {
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("a.99"));
  EXPECT_EQ(dbeDay->Text(), QStringLiteral("05"));
  EXPECT_TRUE(dbc->Checked());
  EXPECT_TRUE(static_cast<QCheckBox*>(dbc->Widget())->isChecked());
  cds->Edit();
  // Writing a field is a data event too, so the controls follow at once, before any post.
  mask->SetAsString(QStringLiteral("9.9"));
  flag->SetAsString(QStringLiteral("N"));
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("9.9"));
  EXPECT_FALSE(dbc->Checked());
  cds->Cancel();
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("a.99"));
  EXPECT_TRUE(dbc->Checked());
}

TEST_F(DBCtrlsTest, AnAcceptedKeystrokeEditsAndThePostWritesTheText) {
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  TypeInto(dbeMask, QStringLiteral("9"));
  EXPECT_EQ(cds->State(), dsEdit);
  // The mark stands for text in the control that the field does not have yet.
  EXPECT_TRUE(dbeMask->DataLink().IsModified());
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.99"));  // the field changes only at post
  cds->Post();
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.999"));
  EXPECT_EQ(cds->State(), dsBrowse);
}

TEST_F(DBCtrlsTest, AKeystrokeOnAnEmptyDataSetInserts) {
  TypeInto(dbeDay, QStringLiteral("7"));
  EXPECT_EQ(cds->State(), dsInsert);
  // Starting the insert shows the new row's empty field, and the key goes in after that, so the
  // "7" is not lost.
  EXPECT_EQ(dbeDay->Text(), QStringLiteral("7"));
}

TEST_F(DBCtrlsTest, TypingAfterTextFromCodeStartsFromTheFieldsText) {
  // Starting the edit shows the field again, as every data event does.
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  dbeMask->SetText(QString());
  // The control is empty when the key arrives. The edit starts first and brings back "a.99", then
  // the key is added at the end, which gives "a.999" and not "9".
  TypeInto(dbeMask, QStringLiteral("9"));
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("a.999"));
}

TEST_F(DBCtrlsTest, TextFromCodeStartsNoEditAndTheNextEditShowsTheFieldAgain) {
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  dbeMask->SetText(QString());
  EXPECT_EQ(cds->State(), dsBrowse);
  cds->Edit();
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("a.99"));
  // The start of the edit has replaced the empty text from code, so the post has nothing to write
  // back and the field keeps "a.99".
  cds->Post();
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.99"));
}

TEST_F(DBCtrlsTest, TextFromCodeDuringAnEditIsWrittenBackAtPost) {
  // A value that a lookup or a check writes into the edit is the user's choice too.
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  cds->Edit();
  // With an edit already open, text from code counts as a change of the control. The field keeps
  // "05" until the post writes "07"; the same call while browsing would be lost at the next data
  // event.
  dbeDay->SetText(QStringLiteral("07"));
  EXPECT_EQ(day->AsString(), QStringLiteral("05"));
  cds->Post();
  EXPECT_EQ(day->AsString(), QStringLiteral("07"));
}

TEST_F(DBCtrlsTest, DiscardedKeysStartNoEdit) {
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  // A handler discards a key by setting it to character 0. The control's handler does so for "x",
  // the form's for Escape, which is character 27.
  dbeMask->OnKeyPress = [](TObject*, QChar& key) {
    if (key == QLatin1Char('x')) key = QChar(0);
  };
  form->OnKeyPress = [](TObject*, QChar& key) {
    if (key.unicode() == 27) key = QChar(0);
  };
  TypeInto(dbeMask, QStringLiteral("x"));
  QTest::keyClick(dbeMask->Widget(), Qt::Key_Escape);
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("a.99"));
  // Without auto edit no key gets in.
  source->SetAutoEdit(false);
  TypeInto(dbeMask, QStringLiteral("9"));
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_EQ(dbeMask->Text(), QStringLiteral("a.99"));
}

TEST_F(DBCtrlsTest, TypingIsLimitedByTheFieldsSizeUnlessTheControlHasItsOwn) {
  LoadOne(QString(), QStringLiteral("S"), QVariant());
  // The loaded "05" is selected and replaced, so the field size of 2 applies to the typed text
  // alone and the "3" is dropped.
  TypeInto(dbeDay, QStringLiteral("123"), true);
  EXPECT_EQ(dbeDay->Text(), QStringLiteral("12"));
  // This control has its own maximum of 125, so all seven digits are accepted.
  TypeInto(dbeValue, QStringLiteral("1234567"), true);
  EXPECT_EQ(dbeValue->Text(), QStringLiteral("1234567"));
}

TEST_F(DBCtrlsTest, ATextThatDoesNotConvertStopsThePost) {
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  // Keys are not checked against the field's type: the "x" gets in, and the text is only refused
  // when Post converts it.
  TypeInto(dbeValue, QStringLiteral("1x2"), true);
  EXPECT_EQ(cds->State(), dsEdit);
  EXPECT_THROW(cds->Post(), Exception);
  EXPECT_EQ(cds->State(), dsEdit);
  EXPECT_EQ(cds->ChangeCount(), 0);
  // The refused text stays in the control, where the user can correct it and post again.
  EXPECT_EQ(dbeValue->Text(), QStringLiteral("1x2"));
}

TEST_F(DBCtrlsTest, CheckBoxTogglesOnlyOnceTheEditStartedAndWritesItsValues) {
  LoadOne(QStringLiteral("a.99"), QStringLiteral("S"), 10.5);
  int clicks = 0;
  dbc->OnClick = [&](TObject*) { ++clicks; };
  // The click first starts the edit, which shows the field's "S" again, and then unchecks the box.
  // The handler must run once for both steps together.
  Click(dbc->Widget(), QPoint(8, 8));
  EXPECT_EQ(cds->State(), dsEdit);
  EXPECT_FALSE(dbc->Checked());
  EXPECT_EQ(clicks, 1);
  cds->Post();
  EXPECT_EQ(flag->AsString(), QStringLiteral("N"));

  source->SetAutoEdit(false);
  // Without auto edit the click cannot start an edit, so the box must keep its state and the
  // handler must not run.
  Click(dbc->Widget(), QPoint(8, 8));
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_FALSE(dbc->Checked());
  // A QCheckBox toggles itself on a click, so the widget is asked as well as the control to make
  // sure that both agree.
  EXPECT_FALSE(static_cast<QCheckBox*>(dbc->Widget())->isChecked());
  EXPECT_EQ(clicks, 1);
}
