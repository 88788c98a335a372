// TBtnPesquisa: the list it offers, filtering, choosing with Enter or a double click, Esc,
// the empty-list text, the order of its events and where it leaves the data set.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "hal/Btnpesquisa.h"
#include "vcl/DBClient.h"
#include "vcl/StdCtrls.h"

namespace {

// Runs the lookup button against an in-memory data set of three records and writes the events of
// edit and button into one log, so that order can be checked as plain text. A test sets up a
// ModalScript before the click, because the click returns only once the list has closed; the
// script works inside the open list and has to close it by choosing or with Esc. Where no list may
// open, the script is a guard whose Ran() must stay false. Afterwards the test compares the log,
// the current record and the edit's text.
class BtnPesquisaTest : public EditFormTest {
 protected:
  // The base SetUp comes first because it initializes the component layer that the form and its
  // controls are built on.
  void SetUp() override {
    EditFormTest::SetUp();
    CreateForm(300, 100, 40);
    edit->OnExit = [this](TObject*) { log.append(QStringLiteral("exit")); };
    edit->OnChange = [this](TObject*) { log.append(QStringLiteral("change:") + edit->Text()); };
    cds = new TClientDataSet(form);
    AddField(QStringLiteral("CODIGO"), 2, QStringLiteral("Código"), true);
    AddField(QStringLiteral("NOME"), 40, QStringLiteral("Nome"), true);
    AddField(QStringLiteral("OCULTO"), 5, QString(), false);
    source = new TDataSource(form);
    source->SetDataSet(cds);
    // Loaded after the fields exist; the first record, 01, is then the current one, which the
    // tests use as their starting point.
    Load({{"01", "Matriz", "a"}, {"02", "Filial Sul", "b"}, {"03", "Filial Norte", "c"}});

    button = new TBtnPesquisa(form);
    button->SetParent(form);
    // The edit spans x 10 to 50 (40 wide), so the button at 55 sits 5 pixels to its right.
    button->SetBounds(55, 10, 21, 21);
    button->SetAssociate(edit);
    button->SetTitle(QStringLiteral("Empresa"));
    button->SetDataSource(source);
    button->OnBeforePesq = [this](TObject* sender, bool& flag) {
      EXPECT_EQ(sender, button);
      EXPECT_TRUE(flag);
      log.append(QStringLiteral("before"));
    };
    // Records both the current CODIGO and the edit's text at the moment of the event:
    // "after:02:02" means that data set and edit had both been updated before the handler ran.
    button->OnAfterPesq = [this](TObject* sender) {
      EXPECT_EQ(sender, button);
      log.append(QStringLiteral("after:") + cds->FieldByName(QStringLiteral("CODIGO"))->AsString() +
                 QStringLiteral(":") + edit->Text());
    };
    ShowWithEditFocused();
    // Drops what showing and focusing have logged, so a test sees only the events it causes
    // itself.
    log.clear();
  }
  // Creates a text field owned by the form and attaches it to the data set last, when name, size,
  // label and visibility are set. An empty label is not assigned at all, as for OCULTO.
  void AddField(const QString& name, int size, const QString& label, bool visible) {
    auto* field = new TStringField(form);
    field->SetFieldName(name);
    field->SetSize(size);
    if (!label.isEmpty()) field->SetDisplayLabel(label);
    field->SetVisible(visible);
    field->SetDataSet(cds);
  }
  // Puts `rows` into the data set. A row needs three texts, in the order CODIGO, NOME, OCULTO,
  // since they are taken by index; an empty list gives a set without records. Names and sizes
  // repeat those passed to AddField in SetUp and have to change together with them.
  void Load(const QList<QStringList>& rows) {
    wire::RecordSet records;
    records.fields = {{QStringLiteral("CODIGO"), wire::FieldKind::Text, 2, {}},
                      {QStringLiteral("NOME"), wire::FieldKind::Text, 40, {}},
                      {QStringLiteral("OCULTO"), wire::FieldKind::Text, 5, {}}};
    for (const QStringList& row : rows) records.rows.append({row[0], row[1], row[2]});
    cds->LoadRecordSet(records);
  }
  // Finds the filter edit by its object name; findChild returns null when the dialog has no such
  // child, so renaming it breaks these tests.
  static QLineEdit* Filter(QDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("edtFiltro"));
  }
  static QTableWidget* Table(QDialog* dialog) {
    return dialog->findChild<QTableWidget*>(QStringLiteral("grdRegistros"));
  }
  // Filtered rows stay in the table and are merely hidden, so rowCount() counts them too and the
  // hidden ones have to be skipped here. Column 0 holds CODIGO.
  static QStringList ShownCodes(QDialog* dialog) {
    QStringList codes;
    QTableWidget* table = Table(dialog);
    for (int row = 0; row < table->rowCount(); ++row)
      if (!table->isRowHidden(row)) codes.append(table->item(row, 0)->text());
    return codes;
  }
  // Code in the top row of the first selected range, or an empty text when nothing is selected.
  static QString SelectedCode(QDialog* dialog) {
    const auto ranges = Table(dialog)->selectedRanges();
    return ranges.isEmpty() ? QString() : Table(dialog)->item(ranges.first().topRow(), 0)->text();
  }
  QString Current() const { return cds->FieldByName(QStringLiteral("CODIGO"))->AsString(); }
  // Sends a real mouse click to the Qt widget, so the button's handler runs from event processing.
  // That differs from button->Click() in where an exception ends up, and it would also show a
  // focus move.
  void ClickAsUser() {
    QTest::mouseClick(static_cast<QToolButton*>(button->Widget()), Qt::LeftButton);
  }

  TClientDataSet* cds = nullptr;
  TDataSource* source = nullptr;
  TBtnPesquisa* button = nullptr;
  // Events in the order they happened, as "exit", "change:<text>", "before" and
  // "after:<code>:<text>".
  QStringList log;
};

TEST_F(BtnPesquisaTest, ListsTheVisibleFieldsUnderTheirLabels) {
  QStringList headers;
  QStringList codes;
  QString title;
  ModalScript script([&](QDialog* dialog) {
    title = dialog->windowTitle();
    QTableWidget* table = Table(dialog);
    for (int column = 0; column < table->columnCount(); ++column)
      headers.append(table->horizontalHeaderItem(column)->text());
    codes = ShownCodes(dialog);
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("Filial Sul"));
    // Without a key that closes the list, Click() below would not return.
    QTest::keyClick(Filter(dialog), Qt::Key_Escape);
  });
  button->Click();
  EXPECT_TRUE(script.Ran());
  EXPECT_EQ(title, QStringLiteral("Empresa"));
  // OCULTO is missing here because its field was made invisible.
  EXPECT_EQ(headers, (QStringList{"Código", "Nome"}));
  EXPECT_EQ(codes, (QStringList{"01", "02", "03"}));
}

TEST_F(BtnPesquisaTest, TypingFiltersAndEnterChooses) {
  // Starts on 03, so that ending on 02 can only come from the choice.
  cds->Last();
  QStringList shown;
  ModalScript script([&](QDialog* dialog) {
    // Upper case on purpose: "SUL" has to find "Filial Sul".
    QTest::keyClicks(Filter(dialog), QStringLiteral("SUL"));
    shown = ShownCodes(dialog);
    // Filtering alone selects the first shown row, so Enter needs no arrow key before it.
    EXPECT_EQ(SelectedCode(dialog), QStringLiteral("02"));
    QTest::keyClick(Filter(dialog), Qt::Key_Return);
  });
  ClickAsUser();
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(shown, QStringList{"02"});
  // The edit changes before the after event, and there is exactly one change.
  EXPECT_EQ(log, (QStringList{"before", "change:02", "after:02:02"}));
  EXPECT_EQ(Current(), QStringLiteral("02"));
  EXPECT_EQ(edit->Text(), QStringLiteral("02"));
  // The button and its list leave the focus where it was: no exit ran above, and the edit
  // has the focus again once its window is active again.
  for (int i = 0; i < 200 && !edit->Focused(); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_TRUE(edit->Focused());
  EXPECT_TRUE(reported.isEmpty());
}

TEST_F(BtnPesquisaTest, FilterMatchesAnyColumnAndArrowsMoveAmongTheShownRows) {
  ModalScript script([&](QDialog* dialog) {
    // This text occurs only in NOME, while "03" further down occurs only in CODIGO; together they
    // cover both columns.
    QTest::keyClicks(Filter(dialog), QStringLiteral("filial"));
    EXPECT_EQ(ShownCodes(dialog), (QStringList{"02", "03"}));
    // Row 0 (01) is hidden now, so the selection has to be on the next row, the first one still
    // shown.
    EXPECT_EQ(SelectedCode(dialog), QStringLiteral("02"));
    QTest::keyClick(Filter(dialog), Qt::Key_Down);
    EXPECT_EQ(SelectedCode(dialog), QStringLiteral("03"));
    QTest::keyClick(Filter(dialog), Qt::Key_Down);  // stays on the last shown row
    EXPECT_EQ(SelectedCode(dialog), QStringLiteral("03"));
    QTest::keyClick(Filter(dialog), Qt::Key_Up);
    EXPECT_EQ(SelectedCode(dialog), QStringLiteral("02"));
    // Without clearing, the filter would read "filial03" and match no row.
    Filter(dialog)->clear();
    QTest::keyClicks(Filter(dialog), QStringLiteral("03"));
    EXPECT_EQ(ShownCodes(dialog), QStringList{"03"});
    QTest::keyClick(Filter(dialog), Qt::Key_Return);
  });
  button->Click();
  EXPECT_EQ(Current(), QStringLiteral("03"));
}

TEST_F(BtnPesquisaTest, DoubleClickChooses) {
  ModalScript script([&](QDialog* dialog) {
    QTableWidget* table = Table(dialog);
    // visualItemRect gives viewport coordinates, which is why the mouse events go to the viewport
    // and not to the table itself.
    const QRect cell = table->visualItemRect(table->item(2, 1));
    // A double click is a press and release followed by a second press.
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  });
  button->Click();
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(log, (QStringList{"before", "change:03", "after:03:03"}));
  EXPECT_EQ(Current(), QStringLiteral("03"));
}

TEST_F(BtnPesquisaTest, EscCancelsAndLeavesEverythingAsItWas) {
  // Moves from 01 to 02, a record that is neither the first one nor the one the filter will
  // select.
  cds->Next();
  edit->SetText(QStringLiteral("9"));
  // SetText has logged a change of its own, which must not count as an event of the lookup.
  log.clear();
  ModalScript script([&](QDialog* dialog) {
    // Leaves only 03 shown. Esc must still keep the data set on 02: selecting in the list does not
    // move the data set before a choice is made.
    QTest::keyClicks(Filter(dialog), QStringLiteral("norte"));
    QTest::keyClick(Filter(dialog), Qt::Key_Escape);
  });
  ClickAsUser();
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(log, QStringList{"before"});
  EXPECT_EQ(Current(), QStringLiteral("02"));
  EXPECT_EQ(edit->Text(), QStringLiteral("9"));
}

TEST_F(BtnPesquisaTest, EnterWithNothingShownChoosesNothing) {
  bool stillOpen = false;
  ModalScript script([&](QDialog* dialog) {
    QTest::keyClicks(Filter(dialog), QStringLiteral("zzz"));
    EXPECT_TRUE(ShownCodes(dialog).isEmpty());
    QTest::keyClick(Filter(dialog), Qt::Key_Return);
    // Read between the two keys: Enter must have left the list open, and the Esc that follows is
    // needed to end it.
    stillOpen = dialog->isVisible();
    QTest::keyClick(Filter(dialog), Qt::Key_Escape);
  });
  button->Click();
  EXPECT_TRUE(stillOpen);
  // A lookup that ends without a choice raises no after event.
  EXPECT_EQ(log, QStringList{"before"});
}

TEST_F(BtnPesquisaTest, PesqChavePreselectsTheRowOfTheTypedKey) {
  // With PesqChave on, "2" and "2 " both find 02, so the typed key is matched in its padded
  // two-character form. An unknown key (99) or an empty edit falls back to the first row, and with
  // PesqChave off the typed 03 is ignored in favour of 01.
  const struct {
    bool pesqChave;
    const char* typed;
    const char* preselected;
  } cases[] = {
      {true, "03", "03"}, {true, "2", "02"}, {true, "2 ", "02"},
      {true, "99", "01"}, {true, "", "01"},  {false, "03", "01"},
  };
  for (const auto& c : cases) {
    button->SetPesqChave(c.pesqChave);
    edit->SetText(QString::fromLatin1(c.typed));
    QString selected;
    {
      // The inner block ends this script before the next case creates its own. Closing with Esc
      // leaves the data set on 01, so a preselected 02 or 03 comes from the typed key and not from
      // an earlier case.
      ModalScript script([&](QDialog* dialog) {
        selected = SelectedCode(dialog);
        QTest::keyClick(Filter(dialog), Qt::Key_Escape);
      });
      button->Click();
    }
    EXPECT_EQ(selected, QString::fromLatin1(c.preselected))
        << "PesqChave " << c.pesqChave << ", typed \"" << c.typed << "\"";
  }
}

TEST_F(BtnPesquisaTest, EmptyListShowsTheTextAndOpensNothing) {
  // An empty EmptyError selects the button's built-in text, and a closed data set is treated like
  // an open one without records.
  const struct {
    const char* emptyError;
    bool closed;
    const char* shown;
  } cases[] = {
      {"Não há empresa cadastrada.", false, "Não há empresa cadastrada."},
      {"", false, "Não há registros para pesquisar."},
      {"", true, "Não há registros para pesquisar."},
  };
  for (const auto& c : cases) {
    button->SetEmptyError(QString::fromUtf8(c.emptyError));
    Load({});
    // Closed after Load, which would otherwise fill the set again.
    if (c.closed) cds->Close();
    dialogs.shown.clear();
    log.clear();
    // Does nothing if a list opens; it is there only so that Ran() can tell.
    ModalScript guard([](QDialog*) {});
    button->Click();
    EXPECT_FALSE(guard.Ran());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QString::fromUtf8(c.shown));
    // The before event fires even for an empty list, which gives its handler the chance to fill
    // it.
    EXPECT_EQ(log, QStringList{"before"});
  }
}

TEST_F(BtnPesquisaTest, BeforeHandlerRefreshesTheListOffered) {
  // Replaces the data from inside the event. If the button read its rows before the handler ran,
  // the list would still show 01, 02 and 03.
  button->OnBeforePesq = [this](TObject*, bool&) { Load({{"07", "Nova", "x"}}); };
  QStringList shown;
  ModalScript script([&](QDialog* dialog) {
    shown = ShownCodes(dialog);
    // No filter is typed: the only row is already selected, so Enter takes 07.
    QTest::keyClick(Filter(dialog), Qt::Key_Return);
  });
  button->Click();
  EXPECT_EQ(shown, QStringList{"07"});
  EXPECT_EQ(Current(), QStringLiteral("07"));
}

TEST_F(BtnPesquisaTest, BeforeHandlerCanEndTheLookup) {
  // Setting the flag to false stops the lookup quietly, with neither the list nor the empty-list
  // text.
  button->OnBeforePesq = [](TObject*, bool& flag) { flag = false; };
  ModalScript guard([](QDialog*) {});
  button->Click();
  EXPECT_FALSE(guard.Ran());
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(BtnPesquisaTest, BeforeHandlerErrorReachesTheCallerOrErrorReporting) {
  button->OnBeforePesq = [](TObject*, bool&) { throw Exception(QStringLiteral("Sem conexão.")); };
  ModalScript guard([](QDialog*) {});
  // Called from code, the exception passes through Click() to the caller and is not reported as
  // well.
  EXPECT_THROW(button->Click(), Exception);
  EXPECT_TRUE(reported.isEmpty());
  // The same handler run by a mouse click has no caller to catch the error, and exceptions must
  // not travel through Qt's event handling, so it goes to the application's error reporting and
  // lands in `reported`.
  ClickAsUser();
  EXPECT_EQ(reported, QStringList{"Sem conexão."});
  EXPECT_FALSE(guard.Ran());
}

TEST_F(BtnPesquisaTest, NeverTakesTheFocus) {
  EXPECT_EQ(button->Widget()->focusPolicy(), Qt::NoFocus);
  button->SetEnabled(false);
  ModalScript guard([](QDialog*) {});
  ClickAsUser();
  EXPECT_FALSE(guard.Ran());
  // Even the before event is missing: a disabled button does not start a lookup at all.
  EXPECT_TRUE(log.isEmpty());
  EXPECT_TRUE(edit->Focused());
}

}  // namespace
