// The history window: a save made on the parameter screen shows with the screen's
// labels and words, in local time, named after the user the host reported; the CSV it
// exports; a save of more rows than a page read whole; an unknown company; the texts of
// values and the CSV's quoting.

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

#include "screen/ScreenTest.h"
#include "host/MainWindow.h"
#include "host/ModuleCatalog.h"
#include "hox00400/client/history/ParamHistoryWindow.h"

namespace {

// Each window test saves changes on the parameter screen, opens the history window on the same
// Application and reads its grid, status label and messages back. OpenWindow must run before
// ShowCompany, KeyInWindow or gridRows, because they use the fixture's window pointer unchecked.
// The messages in host.reported come from saves and history loads alike, so tests check or clear
// them between steps. The tests at the end need no fixture: they call the text functions directly
// and look for the history in the host's menu bar. operatingSystemUser supplies the user name
// expected in the rows, taken from the effective user's password entry.
QString operatingSystemUser() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

class ParamHistoryWindowTest : public ScreenTest {
 protected:
  // A test that frees the window early must set the pointer back to null, or it would be freed a
  // second time here.
  void TearDown() override {
    if (window) window->Free();
  }
  // Opens the window as the host's menu does.
  void OpenWindow() {
    // The pointer goes into the fixture before AfterConstruction and Show run, so TearDown can
    // free the window even if a later check ends the test.
    window = new hox00400::ParamHistoryWindow(Application);
    window->AfterConstruction();
    window->Show();
  }
  // Types a code into the window's strip and presses "Atualizar".
  void ShowCompany(const QString& code) {
    // The code is typed without selecting the old text first, so this suits an edit that is still
    // empty. Tests that retype a code press Ctrl+A themselves.
    window->medEmpresa->SetFocus();
    QTest::keyClicks(window->medEmpresa->Widget(), code);
    QTest::mouseClick(window->btnAtualizar, Qt::LeftButton);
  }
  // A key where the window's keyboard sends it: to the control that has its focus.
  void KeyInWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // QTest delivers a key to exactly the widget it is given, so the target is looked up again on
    // each call. With no active control the window's own widget receives the key.
    QWidget* target =
        window->ActiveControl() ? window->ActiveControl()->Widget() : window->Widget();
    QTest::keyClick(target, key, modifiers);
  }
  // Copies the grid as text, so that a whole table can be compared at once and a failure prints
  // all of it. Every cell must hold an item, since item() returns null for a cell that was never
  // set.
  QList<QStringList> gridRows() const {
    QList<QStringList> rows;
    for (int row = 0; row < window->grdHistorico->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < window->grdHistorico->columnCount(); ++column)
        cells << window->grdHistorico->item(row, column)->text();
      rows << cells;
    }
    return rows;
  }

  // Null until OpenWindow runs; the fixture owns what it points to.
  hox00400::ParamHistoryWindow* window = nullptr;
};

// Three edits give four rows: leaving method 3 also clears its day, and that is recorded as a
// change of its own from "15" to an empty value.
TEST_F(ParamHistoryWindowTest, ShowsASaveMadeOnTheScreenWithItsLabelsAndWords) {
  // Company 02: minimum 1000, method 3 with day 15, group items "N".
  LoadCompany("02");
  // The value is typed with a decimal comma, stored as the number 1234.5 and shown in the grid
  // with a comma again.
  Retype(screen->dbeVRMINDEPBEM, "1234,5");
  ClickOn(screen->rdbDepMesSeg);
  ClickOn(screen->dbcAgrupaItem);
  ClickOn(screen->sbtConfirma);
  // The save must have reached the table before the history is read; otherwise the comparison of
  // rows below would fail without showing why.
  ASSERT_EQ(Stored("02", "VRMINDEPBEM"), QVariant(1234.5))
      << host.reported.join("; ").toStdString();

  OpenWindow();
  EXPECT_EQ(window->lblSituacao->text(), "Informe a empresa.");
  ShowCompany("2");
  // The single digit typed is filled up to the two-character code, "2" to "02".
  EXPECT_EQ(window->medEmpresa->Text(), "02");
  EXPECT_EQ(window->edtEmpresa->Text(), "Filial Comércio e Serviços S.A.");
  ASSERT_TRUE(host.reported.isEmpty()) << host.reported.join("; ").toStdString();

  // The window marks the name as not verified, so the suffix is part of the expected cell.
  const QString user = operatingSystemUser() + " (não verificado)";
  const QString address =
      host.server.Scalar("SELECT MAX(DSENDERECO) FROM PARAMEMPRESAHIST").toString();
  // Only the loopback prefix is fixed. The full text is read back from the table, so the rows are
  // compared with what was really stored.
  EXPECT_TRUE(address.startsWith("127.0.0.1")) << address.toStdString();
  // Repeats the conversion expected of the window. A stored 2024-01-02T03:04:05.678Z, for example,
  // reads 02/01/2024 00:04:05 where local time is three hours behind UTC.
  const QString moment =
      QDateTime::fromString(
          host.server.Scalar("SELECT MAX(DTALTERACAO) FROM PARAMEMPRESAHIST").toString(),
          Qt::ISODateWithMs)
          .toLocalTime()
          .toString("dd/MM/yyyy HH:mm:ss");
  // A text that could not be parsed would give an empty moment, and an equally empty grid cell
  // would then match it. The pattern rules that out.
  EXPECT_TRUE(
      QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(moment).hasMatch());
  // One confirmation wrote all four rows, so they share moment, user and address. The order of the
  // rows is part of the check.
  const QList<QStringList> expected = {
      {moment, user, address, "Valor Mínimo para Depreciação", "1000", "1234,5"},
      {moment, user, address, "Cálculo da Depreciação",
       "Avalia o dia da aquisição para determinar o mês de início da depreciação",
       "Deprecia integral no mês seguinte a aquisição"},
      {moment, user, address, "Até o dia X, deprecia no mesmo mês da aquisição", "15", ""},
      {moment, user, address, "Agrupar a quantidade de itens em um único bem", "Não", "Sim"},
  };
  EXPECT_EQ(gridRows(), expected);
  EXPECT_EQ(window->grdHistorico->editTriggers(), QAbstractItemView::NoEditTriggers);

  QTemporaryDir dir;
  const QString path = dir.filePath("historico.csv");
  window->ExportCsv(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The file must start with the three bytes of the UTF-8 byte order mark; mid(3) drops them
  // before the text is split into lines.
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
  QStringList expectedLines = {"Data e hora;Usuário;Endereço;Campo;Valor anterior;Valor novo"};
  // A plain join is enough only while no cell here needs quoting or a leading apostrophe.
  for (const QStringList& row : expected) expectedLines << row.join(';');
  expectedLines << "";  // the last line ends with CRLF too
  EXPECT_EQ(lines, expectedLines);

  // A later save comes first after "Atualizar".
  const QVariant before = Stored("02", "CDPICTBEM");
  LoadCompany("02");
  Retype(screen->dbeCDPICTBEM, "9.a");
  ClickOn(screen->sbtConfirma);
  ASSERT_NE(Stored("02", "CDPICTBEM"), before);
  QTest::mouseClick(window->btnAtualizar, Qt::LeftButton);
  // Four rows from the first save and one from the second. Below, mid(3) drops moment, user and
  // address, leaving label, old value and new value.
  ASSERT_EQ(gridRows().size(), 5);
  EXPECT_EQ(gridRows().first().mid(3),
            QStringList({"Máscara - Classificação do Bem", before.toString(), "9.a"}));
}

TEST_F(ParamHistoryWindowTest, TheLookupPicksTheCompanyAndShowsItsHistory) {
  LoadCompany("03");
  ClickOn(screen->rdbDeprProporMes);
  ClickOn(screen->sbtConfirma);
  OpenWindow();
  // The dialog is modal and holds up the click that opens it, so the script has to be in place
  // before that click.
  ModalScript pick([](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>("edtFiltro");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "Distribuidora");
    QTest::keyClick(filter, Qt::Key_Return);
  });
  ClickOn(window->btpEmpresa);
  ASSERT_TRUE(pick.Ran());
  // The pick alone fills in the code and loads the rows; "Atualizar" is not pressed in this test.
  EXPECT_EQ(window->medEmpresa->Text(), "03");
  EXPECT_EQ(window->edtEmpresa->Text(), "Distribuidora Sul Ltda.");
  ASSERT_FALSE(gridRows().isEmpty());
  // Column 5 is the new value. The two spaces after "Deprecia" belong to the expected label.
  EXPECT_EQ(gridRows().first().value(5), "Deprecia  proporcional no mesmo mês de aquisição");
}

TEST_F(ParamHistoryWindowTest, LeavingTheTypedCodeShowsItsHistory) {
  LoadCompany("03");
  ClickOn(screen->rdbDeprProporMes);
  ClickOn(screen->sbtConfirma);
  OpenWindow();
  window->medEmpresa->SetFocus();
  QTest::keyClicks(window->medEmpresa->Widget(), "3");
  // Tab moves the focus away, which has to complete the code and load the history without the
  // button.
  QTest::keyClick(window->medEmpresa->Widget(), Qt::Key_Tab);
  EXPECT_EQ(window->medEmpresa->Text(), "03");
  EXPECT_EQ(window->edtEmpresa->Text(), "Distribuidora Sul Ltda.");
  ASSERT_FALSE(gridRows().isEmpty());
  EXPECT_NE(window->lblSituacao->text(), "Informe a empresa.");
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join('\n').toStdString();
}

TEST_F(ParamHistoryWindowTest, AnUnknownCompanyIsReportedAndTheGridKept) {
  OpenWindow();
  ShowCompany("77");
  EXPECT_EQ(host.reported, QStringList({"Empresa não cadastrada."}));
  // The grid was empty before the code was typed, so zero rows here means that nothing was added.
  EXPECT_EQ(window->grdHistorico->rowCount(), 0);
  EXPECT_EQ(window->edtEmpresa->Text(), "");
}

// Rows of one company must not stay under another's code, whether the new load fails or the new
// code is unknown.
TEST_F(ParamHistoryWindowTest, NeverShowsAnotherCompanysRows) {
  LoadCompany("01");
  Retype(screen->dbeVRMINDEPBEM, "1,5");
  ClickOn(screen->dbcAgrupaItem);
  ClickOn(screen->sbtConfirma);
  ASSERT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  OpenWindow();
  ShowCompany("01");
  ASSERT_EQ(gridRows().size(), 2) << window->lblSituacao->text().toStdString() << " "
                                  << host.reported.join(';').toStdString();
  EXPECT_EQ(window->lblSituacao->text(), "2 alterações.");

  // The server stops; the user types 02 and leaves the code.
  host.server.Stop();
  window->medEmpresa->SetFocus();
  // Selects the old code so that the typed one replaces it.
  QTest::keyClick(window->medEmpresa->Widget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(window->medEmpresa->Widget(), "02");
  QTest::keyClick(window->medEmpresa->Widget(), Qt::Key_Tab);
  // The company's name is expected even with the server stopped, while the rows of 01 must be
  // gone.
  EXPECT_EQ(window->edtEmpresa->Text(), "Filial Comércio e Serviços S.A.");
  EXPECT_EQ(window->grdHistorico->rowCount(), 0);
  // One failed load gives one message, and the status label repeats the same text.
  ASSERT_EQ(host.reported.size(), 1);
  EXPECT_EQ(window->lblSituacao->text(), host.reported.first());

  // The server back, 01 shows again; then an unknown code empties the grid too.
  host.server.Start();
  // Cleared so that a failure below prints only what was reported after the restart.
  host.reported.clear();
  QTest::keyClick(window->medEmpresa->Widget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(window->medEmpresa->Widget(), "01");
  QTest::mouseClick(window->btnAtualizar, Qt::LeftButton);
  ASSERT_EQ(gridRows().size(), 2) << window->lblSituacao->text().toStdString() << " "
                                  << host.reported.join(';').toStdString();
  window->medEmpresa->SetFocus();
  QTest::keyClick(window->medEmpresa->Widget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(window->medEmpresa->Widget(), "77");
  // Enter commits the code here, where the step with the stopped server used Tab.
  QTest::keyClick(window->medEmpresa->Widget(), Qt::Key_Return);
  EXPECT_EQ(window->grdHistorico->rowCount(), 0);
  EXPECT_EQ(window->lblSituacao->text(), "Empresa não cadastrada.");
}

TEST_F(ParamHistoryWindowTest, ReadsEveryRowOfAMomentLongerThanAPage) {
  // One save of 2,500 rows (more than a page), then an older one of two rows.
  host.server.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
      " INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO,"
      " IDVERIFICADO, DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO)"
      " SELECT '02', ?, i, 'maria', 'N', '127.0.0.1:1', 'CDPICTBEM', '', CAST(i AS TEXT) FROM n",
      {"2026-03-01T10:00:00.000002Z"});
  for (const QString& value : {QStringLiteral("older 2"), QStringLiteral("older 1")})
    host.server.Exec(
        "INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO,"
        " IDVERIFICADO, DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO)"
        " VALUES ('02', '2026-03-01T10:00:00.000001Z', ?, 'maria', 'N', '127.0.0.1:1',"
        " 'CDPICTBEM', '', ?)",
        {value.right(1).toInt(), value});
  OpenWindow();
  ShowCompany("02");
  ASSERT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  QStringList shown;
  for (const QStringList& row : gridRows()) shown << row.value(5);
  QStringList expected;
  for (int sequence = 2500; sequence >= 1; --sequence) expected << QString::number(sequence);
  expected << "older 2" << "older 1";
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(window->lblSituacao->text(), "2502 alterações.");
}

TEST_F(ParamHistoryWindowTest, ReadableAtItsDefaultSize) {
  OpenWindow();
  // Lets pending layout and resize events run before widths are measured.
  QApplication::processEvents();
  // A column is readable when it is at least 8 pixels wider than its caption and lies wholly
  // inside the viewport, without scrolling. A caption of 60 pixels thus needs a column of 68.
  const auto everyColumnShows = [this] {
    QHeaderView* header = window->grdHistorico->horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int room = window->grdHistorico->viewport()->width();
    for (int column = 0; column < header->count(); ++column) {
      SCOPED_TRACE(column);
      const QString caption = window->grdHistorico->horizontalHeaderItem(column)->text();
      EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(caption) + 8);
      EXPECT_GE(header->sectionViewportPosition(column), 0);
      EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), room);
    }
  };
  EXPECT_EQ(window->grdHistorico->columnCount(), 6);
  everyColumnShows();  // before the first load
  window->Free();
  window = nullptr;

  // One change, with a long value: the columns stay, the value reads whole in its tooltip.
  screen->Window()->activateWindow();
  // The screen has to be the active window again before keys are typed into it, because the
  // history window had been shown over it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen->Window()));
  LoadCompany("02");
  Retype(screen->dbeVRMINDEPBEM, "1234567890123,25");
  ClickOn(screen->sbtConfirma);
  ASSERT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  OpenWindow();
  ShowCompany("2");
  ASSERT_EQ(gridRows().size(), 1);
  // One row takes the singular; the plural "2 alterações." is checked in
  // NeverShowsAnotherCompanysRows.
  EXPECT_EQ(window->lblSituacao->text(), "1 alteração.");
  everyColumnShows();
  QTableWidgetItem* after = window->grdHistorico->item(0, 5);
  EXPECT_EQ(after->toolTip(), after->text());
  EXPECT_TRUE(window->grdHistorico->item(0, 2)->text().startsWith("127.0.0.1"));
}

TEST_F(ParamHistoryWindowTest, TheKeyboardReachesTheLookupAndTheButtons) {
  LoadCompany("03");
  ClickOn(screen->rdbDeprProporMes);
  ClickOn(screen->sbtConfirma);
  OpenWindow();
  window->medEmpresa->SetFocus();
  QStringList visited;
  // KeyInWindow asks for the active control on each round, so every Tab starts where the last one
  // ended.
  for (int i = 0; i < 4; ++i) {
    KeyInWindow(Qt::Key_Tab);
    visited << (window->ActiveControl() ? window->ActiveControl()->Name() : QString("<none>"));
  }
  EXPECT_EQ(visited,
            QStringList({"panPesquisaEmpresa", "btnAtualizar", "btnExportar", "grdHistorico"}));

  // Enter on the lookup's place opens it; F2 anywhere does too.
  const auto pickDistribuidora = [](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>("edtFiltro");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "Distribuidora");
    QTest::keyClick(filter, Qt::Key_Return);
  };
  dynamic_cast<TWinControl*>(window->FindComponent("panPesquisaEmpresa"))->SetFocus();
  {
    ModalScript pick(pickDistribuidora);
    KeyInWindow(Qt::Key_Return);
    ASSERT_TRUE(pick.Ran());
  }
  EXPECT_EQ(window->medEmpresa->Text(), "03");
  EXPECT_EQ(gridRows().size(), 1);
  {
    // Emptied first, so that the "03" below can only come from the lookup opened by F2 and not
    // from the pick before it.
    window->medEmpresa->SetText(QString());
    ModalScript pick(pickDistribuidora);
    KeyInWindow(Qt::Key_F2);
    ASSERT_TRUE(pick.Ran());
  }
  EXPECT_EQ(window->medEmpresa->Text(), "03");

  // F5 reads again; Ctrl+E asks where to export.
  host.server.ClearCalls();
  // The recorded calls were cleared just before; an earlier GetHistorico would otherwise satisfy
  // the check without F5 doing anything.
  KeyInWindow(Qt::Key_F5);
  EXPECT_TRUE(host.server.CalledMethods().contains("GetHistorico"));
  // Cancelling the dialog is enough: the shortcut has to open it, and giving up must report
  // nothing.
  ModalScript saveAs([](QDialog* dialog) { dialog->reject(); });
  KeyInWindow(Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(saveAs.Ran());
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
}

// Codes become words only where they are known, so "X" and "9" pass through unchanged. Numbers get
// a decimal comma but no thousands separator, while the dot in the mask "a.99" stays.
TEST(ParamHistoryText, ValuesAreWordedAsTheScreenShowsThem) {
  const struct {
    const char* column;
    const char* stored;
    const char* shown;
  } cases[] = {
      {"IDUSAPTRBAIX", "S", "Sim"},
      {"IDAGRUPCONTATIV", "N", "Não"},
      {"IDAGRUPAITEM", "X", "X"},
      {"IDTPCALCDEPREC", "1", "Deprecia  integral no mesmo mês de aquisição"},
      {"IDTPCALCDEPREC", "2", "Deprecia  proporcional no mesmo mês de aquisição"},
      {"IDTPCALCDEPREC", "9", "9"},
      {"VRMINDEPBEM", "150.25", "150,25"},
      {"VRMINDEPBEM", "1234567.5", "1234567,5"},
      {"VRMINDEPBEM", "0.1", "0,1"},
      {"CDPICTBEM", "a.99", "a.99"},
      {"CDTIPOFORN", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hox00400::historyValueText(c.column, c.stored), c.shown)
        << c.column << " " << c.stored;
  EXPECT_EQ(hox00400::historyFieldLabel("CDTIPOFORN"), "Tipo de Fornecedor de Seguradora");
}

// Cells with a semicolon, quote or line break are put in quotes, with inner quotes doubled. Cells
// starting with =, - or @ get an apostrophe first, so "-5" becomes '-5, and in a quoted cell the
// apostrophe goes inside the quotes.
TEST(ParamHistoryText, CsvQuotesWhatASpreadsheetWouldMisread) {
  const QByteArray csv = hox00400::historyCsv(
      {"a", "b"},
      {{"x;y", "diz \"oi\""}, {"=HYPERLINK(\"http://x\")", "-5"}, {"linha\nnova", "@"}});
  EXPECT_EQ(QString::fromUtf8(csv.mid(3)),
            "a;b\r\n"
            "\"x;y\";\"diz \"\"oi\"\"\"\r\n"
            "\"'=HYPERLINK(\"\"http://x\"\")\";'-5\r\n"
            "\"linha\nnova\";'@\r\n");
}

TEST(ParamHistoryMenu, TheAssetMenuOffersTheHistory) {
  host::MainWindow window(host::scanModules(HOX_MODULES_DIR), QString());
  auto* action = window.findChild<QAction*>("HistoricoParametros");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Histórico dos Parâmetros");
  // Collects every top-level menu holding the action, so the test fails both when it is in none
  // and when it is in more than one.
  QStringList menusWithIt;
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu() && menu->menu()->actions().contains(action)) menusWithIt << menu->text();
  EXPECT_EQ(menusWithIt, QStringList({"Gestão de Ativos"}));
}

}  // namespace
