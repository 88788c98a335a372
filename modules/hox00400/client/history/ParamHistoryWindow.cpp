#include "hox00400/client/history/ParamHistoryWindow.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTableWidget>
#include <functional>

#include "hal/Adoibquery.h"
#include "hal/Btnpesquisa.h"
#include "hal/Consiste.h"
#include "hal/Dbgeral.h"
#include "hal/Halvorn.h"
#include "hal/Netconnection.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "vcl/DB.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Mask.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

namespace hox00400 {

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 420;
// The strip is 30 pixels high, which leaves a gap of 2 above the grid.
constexpr int kGridTop = 32;
constexpr int kStatusHeight = 20;

// The read-only grid as a control of the window: Tab from the code edit reaches it, so that
// leaving the code runs the edit's exit, and the arrow keys stay the grid's own.
class THistoryGrid : public TWinControl {
 public:
  THistoryGrid(TComponent* owner, QTableWidget* grid) : TWinControl(owner, grid) {}
  bool WantsArrows() const override { return true; }
};

// A button as a control of the window, so that Tab reaches it: Enter or Space presses it, and
// a click leaves the focus where it was, as the parameter screen's buttons do.
class TPressable : public TWinControl {
 public:
  TPressable(TComponent* owner, QWidget* widget, std::function<void()> press)
      : TWinControl(owner, widget) {
    // Shift does not stop the press, Ctrl and Alt do. The key is cleared before the action runs,
    // so it counts as used even when the action raises.
    OnKeyDown = [press](TObject*, quint16& key, TShiftState shift) {
      if ((key == VK_RETURN || key == VK_SPACE) && !(shift & (ssCtrl | ssAlt))) {
        key = 0;
        press();
      }
    };
    // The key has pressed the button: its character goes nowhere else.
    OnKeyPress = [](TObject*, QChar& key) {
      if (key == QLatin1Char(' ') || key == QLatin1Char('\r')) key = QChar();
    };
  }

 protected:
  bool TakesClickFocus() const override { return false; }
};

// The place of the lookup button in the tab order: the flat button itself never takes the
// focus, so this frame around it does and draws the focus.
class TFocusFrame : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
};

// Keeps the grid and the status line filling the window when the user resizes it.
class FillOnResize : public QObject {
 public:
  // The area is the filter's parent and deletes it, so the caller need not keep the pointer.
  FillOnResize(QWidget* area, QWidget* grid, QWidget* status)
      : QObject(area), grid_(grid), status_(status) {
    area->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const QSize size = static_cast<QWidget*>(watched)->size();
      grid_->setGeometry(0, kGridTop, size.width(), size.height() - kGridTop - kStatusHeight);
      status_->setGeometry(6, size.height() - kStatusHeight + 1, size.width() - 12,
                           kStatusHeight - 2);
    }
    // False lets the area go on to handle the event itself; the filter only adds to it.
    return false;
  }

 private:
  QWidget* grid_;
  QWidget* status_;
};

// Both SQL properties get the same statement. Without dtmDBGeral the query still gets its text,
// but no connection, database or transaction.
void UseHostDatabase(TADOIBQuery* query, const QStringList& lines) {
  query->SetSQL(lines);
  query->SetSQL_IB(lines);
  if (dtmDBGeral) {
    query->SetADOConnection(dtmDBGeral->adcGeral);
    query->SetDataBase(dtmDBGeral->dtbGeral);
    query->SetTransaction(dtmDBGeral->ibtGeral);
  }
}

// The field gets its name and size before it joins the data set. An empty label leaves the display
// label alone, as for the check query, whose fields are not shown in a list.
TField* AddTextField(TComponent* owner, TADOIBQuery* query, const QString& name, int size,
                     const QString& label) {
  auto* field = new TADOIBStringField(owner);
  field->SetFieldName(name);
  field->SetSize(size);
  if (!label.isEmpty()) field->SetDisplayLabel(label);
  field->SetDataSet(query->Query());
  return field;
}

void Place(TControl* control, TWinControl* parent, const QString& name, int left, int top,
           int width, int height) {
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
}

// Where the page after `page` starts: after its last row, or, from a server that does not
// number the rows of a moment, before its last moment.
QString historyCursorAfter(const wire::RecordSet& page) {
  const wire::Row& last = page.rows.last();
  for (int field = 0; field < page.fields.size(); ++field)
    if (page.fields.at(field).name == QLatin1String("NRSEQUENCIA"))
      return last.value(0).toString() + QLatin1Char('/') + last.value(field).toString();
  return last.value(0).toString();
}

}  // namespace

ParamHistoryWindow::ParamHistoryWindow(TComponent* owner) : TForm(owner) {
  SetName(QStringLiteral("frmHistoricoParametros"));
  SetCaption(QStringLiteral("Histórico dos Parâmetros"));
  SetFormStyle(fsMDIChild);
  SetClientSize(kWidth, kHeight);
  // Closing destroys the window instead of hiding it. IniProcHistorico relies on this: its
  // OnDestroy handler forgets the pointer, and the next call makes a new window.
  OnClose = [](TObject*, TCloseAction& action) { action = caFree; };

  netHistorico = new TNetConnection(this);
  netHistorico->SetName(QStringLiteral("netHistorico"));
  netHistorico->SetServerName(QString::fromLatin1(hox00400::remote::kServerName));
  // A failed connect raises with its message, which the window shows in its status line too.
  netHistorico->SetThrowException(true);
  // The address is read at each connect, so a changed setting applies from the next connect and
  // not to a connection already open.
  netHistorico->BeforeConnect = [this](TObject*) {
    netHistorico->SetHost(Halvorn::WebURL());
    netHistorico->SetPort(Halvorn::WebPort());
  };
  // The lookup comes first because CreateStrip hands its data source to the lookup button.
  CreateCompanyLookup();
  CreateStrip();
  CreateGrid();
  // By now every control that Refresh writes to exists. With the code still empty, this read calls
  // no server and only puts "Informe a empresa." in the status line.
  OnShow = [this](TObject*) { Guarded([this] { Refresh(); }); };
}

void ParamHistoryWindow::CreateCompanyLookup() {
  qryPesqEmpresa = new TADOIBQuery(this);
  UseHostDatabase(qryPesqEmpresa,
                  {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"), QStringLiteral("  FROM EMPRESA"),
                   QStringLiteral(" ORDER BY CDEMPRESA")});
  qryPesqEmpresaCDEMPRESA =
      AddTextField(this, qryPesqEmpresa, QStringLiteral("CDEMPRESA"), 2, QStringLiteral("Código"));
  qryPesqEmpresaNMEMPRESA =
      AddTextField(this, qryPesqEmpresa, QStringLiteral("NMEMPRESA"), 40, QStringLiteral("Nome"));
  dtsPesqEmpresa = new TDataSource(this);
  dtsPesqEmpresa->SetDataSet(qryPesqEmpresa->Query());

  // This second query fetches a single company by its code, for CheckCompany; the one above lists
  // them all for the lookup.
  qryVd_Empresa = new TADOIBQuery(this);
  UseHostDatabase(qryVd_Empresa,
                  {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"), QStringLiteral("  FROM EMPRESA"),
                   QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA")});
  // The parameter is text, like the CDEMPRESA field it is compared with.
  qryVd_Empresa->ParamByName(QStringLiteral("P_CDEMPRESA"))->SetDataType(ftString);
  AddTextField(this, qryVd_Empresa, QStringLiteral("CDEMPRESA"), 2, QString());
  AddTextField(this, qryVd_Empresa, QStringLiteral("NMEMPRESA"), 40, QString());
}

void ParamHistoryWindow::CreateStrip() {
  panEmpresa = new TPanel(this);
  Place(panEmpresa, this, QStringLiteral("panEmpresa"), 0, 0, kWidth, 30);
  panEmpresa->SetCaption(QString());
  lblEmpresa = new TLabel(this);
  Place(lblEmpresa, panEmpresa, QStringLiteral("lblEmpresa"), 6, 9, 81, 13);
  lblEmpresa->SetCaption(QStringLiteral("Empresa"));
  lblEmpresa->Font().SetStyle(TFontStyles(fsBold));
  medEmpresa = new TMaskEdit(this);
  Place(medEmpresa, panEmpresa, QStringLiteral("medEmpresa"), 93, 5, 31, 21);
  medEmpresa->SetColor(clInfoBk);
  // Up to two digits, with a space as the blank character, which is why Refresh and
  // RefreshIfCodeChanged trim the text before they use it.
  medEmpresa->SetEditMask(QStringLiteral("99;0; "));
  medEmpresa->SetMaxLength(2);
  // A name must not stand beside a code it does not belong to. Since any change of the code clears
  // the name, code that sets both must set the code first, as Refresh does before it calls
  // CheckCompany.
  medEmpresa->OnChange = [this](TObject*) { edtEmpresa->SetText(QString()); };
  // Leaving the code (or Enter in it) shows that company's history, as the parameter screen
  // loads its record when its strip is left; an unknown code raises and keeps the focus.
  medEmpresa->OnExit = [this](TObject*) { RefreshIfCodeChanged(); };
  medEmpresa->OnKeyDown = [this](TObject*, quint16& key, TShiftState) {
    if (key == VK_RETURN) RefreshIfCodeChanged();
  };
  btpEmpresa = new TBtnPesquisa(this);
  auto* lookupFrame = new TPressable(this, new TFocusFrame, [this] { btpEmpresa->Click(); });
  Place(lookupFrame, panEmpresa, QStringLiteral("panPesquisaEmpresa"), 126, 3, 25, 25);
  // The button sits 2 pixels inside its 25 pixel frame, which leaves room on every side for the
  // focus rectangle that TFocusFrame paints.
  Place(btpEmpresa, lookupFrame, QStringLiteral("btpEmpresa"), 2, 2, 21, 21);
  btpEmpresa->SetHint(QStringLiteral("Pesquisar"));
  btpEmpresa->SetShowHint(true);
  btpEmpresa->SetAssociate(medEmpresa);
  btpEmpresa->SetTitle(QStringLiteral("Empresa"));
  btpEmpresa->SetDataSource(dtsPesqEmpresa);
  btpEmpresa->SetEmptyError(QStringLiteral("Não há empresa cadastrada."));
  btpEmpresa->SetPesqChave(true);
  // Closing and opening again runs the query anew for each lookup, so that a company registered in
  // the meantime is in the list.
  btpEmpresa->OnBeforePesq = [this](TObject*, bool&) {
    qryPesqEmpresa->Close();
    qryPesqEmpresa->Open();
  };
  // A chosen company is read even when it is the one already shown, unlike on leaving the code
  // edit.
  btpEmpresa->OnAfterPesq = [this](TObject*) {
    medEmpresa->SetText(qryPesqEmpresaCDEMPRESA->AsString());
    Refresh();
  };
  edtEmpresa = new TEdit(this);
  // At a width of 1000 the name ends at 734, "Atualizar" runs from 742 to 852 and "Exportar CSV"
  // from 858 to 994. Changing one of these offsets means checking its neighbours.
  Place(edtEmpresa, panEmpresa, QStringLiteral("edtEmpresa"), 154, 5, kWidth - 420, 21);
  edtEmpresa->SetColor(clBtnFace);
  edtEmpresa->SetEnabled(false);

  btnAtualizar = new QPushButton(QStringLiteral("Atualizar"));
  // The keyboard press goes through the button's own click, so key and mouse both end in the
  // clicked handler below and its Guarded call.
  Place(new TPressable(this, btnAtualizar, [this] { btnAtualizar->click(); }), panEmpresa,
        QStringLiteral("btnAtualizar"), kWidth - 258, 4, 110, 23);
  btnAtualizar->setToolTip(QStringLiteral("Ler o histórico novamente (F5)"));
  QObject::connect(btnAtualizar, &QPushButton::clicked, btnAtualizar,
                   [this] { Guarded([this] { Refresh(); }); });
  btnExportar = new QPushButton(QStringLiteral("Exportar CSV"));
  Place(new TPressable(this, btnExportar, [this] { btnExportar->click(); }), panEmpresa,
        QStringLiteral("btnExportar"), kWidth - 142, 4, 136, 23);
  btnExportar->setToolTip(QStringLiteral("Gravar o que a grade mostra num arquivo CSV (Ctrl+E)"));
  QObject::connect(btnExportar, &QPushButton::clicked, btnExportar,
                   [this] { Guarded([this] { AskAndExport(); }); });

  // F2 opens the lookup, F5 reads again, Ctrl+E exports, wherever the focus is.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, quint16& key, TShiftState shift) {
    // The modifiers must match exactly: Shift+F5 or Ctrl+Shift+E is left for others to handle.
    const TShiftState held = shift & (ssCtrl | ssAlt | ssShift);
    if (key == VK_F2 && held == TShiftState()) {
      key = 0;
      if (btpEmpresa->Enabled()) btpEmpresa->Click();
    } else if (key == VK_F5 && held == TShiftState()) {
      key = 0;
      Refresh();
    } else if (key == 'E' && held == TShiftState(ssCtrl)) {
      key = 0;
      AskAndExport();
    }
  };
}

void ParamHistoryWindow::CreateGrid() {
  const QStringList captions = historyColumnCaptions();
  grdHistorico = new QTableWidget(0, int(captions.size()), ClientWidget());
  grdHistorico->setObjectName(QStringLiteral("grdHistorico"));
  grdHistorico->setHorizontalHeaderLabels(captions);
  grdHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdHistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdHistorico->verticalHeader()->hide();
  grdHistorico->setWordWrap(false);
  grdHistorico->setTextElideMode(Qt::ElideRight);
  // Every column shows at the window's default size, before and after a load; a longer value
  // is cut with "..." and reads whole in its tooltip.
  QHeaderView* header = grdHistorico->horizontalHeader();
  header->setStretchLastSection(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  const QList<int> widths = historyColumnWidths();
  // There is one width fewer than there are columns, so the loop leaves the stretched last column
  // alone.
  for (int column = 0; column < widths.size(); ++column)
    grdHistorico->setColumnWidth(column, widths.at(column));
  Place(new THistoryGrid(this, grdHistorico), this, QStringLiteral("grdHistorico"), 0, kGridTop,
        kWidth, kHeight - kGridTop - kStatusHeight);
  grdHistorico->show();
  lblSituacao = new QLabel(ClientWidget());
  lblSituacao->setObjectName(QStringLiteral("lblSituacao"));
  // The filter takes both widgets as they are now, so the grid and the label must exist before it
  // is made.
  new FillOnResize(ClientWidget(), grdHistorico, lblSituacao);
  grdHistorico->setGeometry(0, kGridTop, kWidth, kHeight - kGridTop - kStatusHeight);
  lblSituacao->setGeometry(6, kHeight - kStatusHeight + 1, kWidth - 12, kStatusHeight - 2);
}

// Qt does not support exceptions that leave a slot, so the handlers connected to clicked run their
// action through this. The template's body is in this source file, so only code here can use it.
template <class Action>
void ParamHistoryWindow::Guarded(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    Application->HandleException(error);
  }
}

void ParamHistoryWindow::CheckCompany(const QString& code) {
  // The query is closed first so that opening it runs with the new parameter value. Refresh calls
  // this before ReadHistory, so an unknown code ends here and costs no server call.
  qryVd_Empresa->Close();
  qryVd_Empresa->ParamByName(QStringLiteral("P_CDEMPRESA"))->SetAsString(code);
  qryVd_Empresa->Open();
  if (qryVd_Empresa->IsEmpty()) throw Exception(QStringLiteral("Empresa não cadastrada."));
  edtEmpresa->SetText(qryVd_Empresa->FieldByName(QStringLiteral("NMEMPRESA"))->AsString());
}

QList<wire::Row> ParamHistoryWindow::ReadHistory(const QString& code) {
  const THourGlass busy;
  // Connecting through the component takes the host's settings (TLS, timeouts, login).
  if (!netHistorico->Connected()) netHistorico->Open();
  QList<wire::Row> rows;
  QString before;
  while (rows.size() < kMaxRows) {
    const QVariantList arguments =
        before.isEmpty() ? QVariantList{code} : QVariantList{code, before};
    const QVariant packet = Consiste::CheckResultServ(
        netHistorico->AppServer().Call(QString::fromLatin1(hox00400::remote::kGetHistorico),
                                       arguments, TResend::rsRead),
        true, 0);
    const wire::RecordSet page = wire::decodeRecordSet(packet.toJsonObject());
    if (page.rows.isEmpty()) break;
    rows += page.rows;
    before = historyCursorAfter(page);
  }
  return rows;
}

void ParamHistoryWindow::Refresh() {
  const QString typed = medEmpresa->Text().trimmed();
  if (typed.isEmpty()) {
    edtEmpresa->SetText(QString());
    // With no company shown, leaving the empty edit again finds nothing changed and does not come
    // back here.
    shownCode_.clear();
    ShowLines({});
    return;
  }
  const QString code = Consiste::Ajusta(typed, 2);
  medEmpresa->SetText(code);
  // The rows on screen always belong to the code shown: a read that fails empties the grid.
  try {
    CheckCompany(code);
    QList<HistoryLine> lines;
    // The rows are collected in a local list and shown only after the last page has arrived, so a
    // failure halfway never leaves part of a history on screen.
    for (const wire::Row& row : ReadHistory(code)) lines.append(historyLine(row));
    shownCode_ = code;
    ShowLines(lines);
  } catch (const EAbort&) {
    // A read ends silently only when the user cancelled the server's login.
    ShowFailure(TNetConnection::LoginCancelledText());
    throw;
  } catch (const Exception& error) {
    ShowFailure(error.Message());
    throw;
  }
}

void ParamHistoryWindow::ShowFailure(const QString& reason) {
  // Forgetting the company makes the next exit from the code edit try again, even with the same
  // code.
  shownCode_.clear();
  ShowLines({});
  // The reason goes in last because ShowLines writes a status text of its own, which would replace
  // it.
  lblSituacao->setText(reason);
}

void ParamHistoryWindow::RefreshIfCodeChanged() {
  const QString typed = medEmpresa->Text().trimmed();
  // The typed code is put through the same adjustment as the one Refresh stored, so that both
  // sides compare in one form. An empty code skips it and equals the empty shownCode_.
  if ((typed.isEmpty() ? typed : Consiste::Ajusta(typed, 2)) != shownCode_) Refresh();
}

void ParamHistoryWindow::ShowLines(const QList<HistoryLine>& lines) {
  lines_ = lines;
  // Rows beyond the new count are deleted together with their items.
  grdHistorico->setRowCount(int(lines.size()));
  for (int row = 0; row < lines.size(); ++row)
    for (int column = 0; column < lines.at(row).size(); ++column) {
      auto* item = new QTableWidgetItem(lines.at(row).at(column));
      item->setToolTip(lines.at(row).at(column));
      // The table takes ownership of the item and deletes the one that was in the cell.
      grdHistorico->setItem(row, column, item);
    }
  // An empty grid has two meanings, told apart by the code edit: no company chosen yet, or a
  // company without changes.
  if (lines.isEmpty())
    lblSituacao->setText(medEmpresa->Text().trimmed().isEmpty()
                             ? QStringLiteral("Informe a empresa.")
                             : QStringLiteral("Nenhuma alteração registrada."));
  else
    lblSituacao->setText(historyCountText(int(lines.size())));
}

void ParamHistoryWindow::AskAndExport() {
  const QString path = QFileDialog::getSaveFileName(
      Window(), QStringLiteral("Exportar CSV"),
      QStringLiteral("historico-parametros-%1.csv").arg(medEmpresa->Text()),
      QStringLiteral("CSV (*.csv)"));
  // The path is empty when the user cancels the dialog, and then no file is touched.
  if (!path.isEmpty()) ExportCsv(path);
}

void ParamHistoryWindow::ExportCsv(const QString& path) const {
  QFile file(path);
  // The conditions run in order and stop at the first failure. The flush matters because QFile
  // buffers what is written: a full disk may show only there, and closing the file in the
  // destructor could not report it.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(historyCsv(historyColumnCaptions(), lines_)) < 0 || !file.flush())
    throw Exception(
        QStringLiteral("Não foi possível gravar o arquivo %1: %2.").arg(path, file.errorString()));
}

}  // namespace hox00400
