#pragma once
// "Histórico dos Parâmetros": an MDI window of the module that shows who changed which
// parameter of a company, when, from what and to what. The company is chosen with a strip
// like the parameter screen's (code, lookup, name); the grid is read-only and comes from
// GetHistorico of the parameter server object, newest first. "Atualizar" reads it again,
// "Exportar CSV" writes what the grid shows. It changes nothing anywhere.

#include <QList>
#include <QStringList>

#include "vcl/Forms.h"
#include "hox00400/client/history/ParamHistoryText.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TBtnPesquisa;
class TDataSource;
class TEdit;
class TLabel;
class TMaskEdit;
class TNetConnection;
class TPanel;
class TADOIBQuery;
class TField;

namespace hox00400 {

class ParamHistoryWindow : public TForm {
 public:
  // The most rows the window reads (pages of GetHistorico) at one refresh.
  static constexpr int kMaxRows = 10000;

  explicit ParamHistoryWindow(TComponent* owner);

  // Reads the history of the company in the code edit and shows it; an empty code clears the
  // grid. A company that does not exist, a refused or failed call raise with the message
  // for the user; the grid is then empty and the status line says why.
  void Refresh();
  // Writes the grid as shown to `path` (see historyCsv). Raises when the file cannot be
  // written.
  void ExportCsv(const QString& path) const;

  TPanel* panEmpresa = nullptr;
  TLabel* lblEmpresa = nullptr;
  TMaskEdit* medEmpresa = nullptr;
  TBtnPesquisa* btpEmpresa = nullptr;
  TEdit* edtEmpresa = nullptr;
  QTableWidget* grdHistorico = nullptr;
  QPushButton* btnAtualizar = nullptr;
  QPushButton* btnExportar = nullptr;
  QLabel* lblSituacao = nullptr;

 private:
  void CreateCompanyLookup();
  void CreateStrip();
  void CreateGrid();
  // Checks the code against EMPRESA and shows the name; raises for an unknown code.
  void CheckCompany(const QString& code);
  QList<wire::Row> ReadHistory(const QString& code);
  void ShowLines(const QList<HistoryLine>& lines);
  // A read that failed: no rows, and the reason in the status line.
  void ShowFailure(const QString& reason);
  // Refresh, when the code typed is not the company the grid shows.
  void RefreshIfCodeChanged();
  void AskAndExport();
  // Runs an action of a button: an exception goes to the application's error reporting.
  template <class Action>
  void Guarded(Action action);

  TADOIBQuery* qryPesqEmpresa = nullptr;
  TField* qryPesqEmpresaCDEMPRESA = nullptr;
  TField* qryPesqEmpresaNMEMPRESA = nullptr;
  TDataSource* dtsPesqEmpresa = nullptr;
  TADOIBQuery* qryVd_Empresa = nullptr;
  TNetConnection* netHistorico = nullptr;
  QList<HistoryLine> lines_;
  // The company whose history the grid shows ("" for none).
  QString shownCode_;
};

}  // namespace hox00400
