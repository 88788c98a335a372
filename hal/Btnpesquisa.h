#pragma once
// TBtnPesquisa: the lookup button beside an edit. Its click offers the rows of DataSource's
// data set in a modal list and lets the user pick one:
//
// 1. OnBeforePesq(sender, flag) runs with flag true (the screen refreshes the data set
//    there); a handler that sets it false ends the lookup.
// 2. With no data set, a closed one or an empty one, the EmptyError text is shown (default
//    "Não há registros para pesquisar.") and nothing else happens.
// 3. The list shows the visible fields under their display labels. Typing filters the rows
//    to those with the typed text in any column (case-insensitive); Up and Down move the
//    selection; Enter or a double click chooses; Esc cancels, leaving everything as it was.
//    With PesqChave on, the row whose key (the data set's first field) equals the text of
//    the Associate edit (also when the edit holds it without its leading zeros, "1" for
//    "01") is preselected; otherwise the first row is.
// 4. On a choice the data set is positioned on the chosen row, the row's key is written into
//    the Associate edit, and OnAfterPesq(sender) runs.
//
// An exception of either handler goes to the caller of Click(), or to the application's
// error reporting when the click came from the user.

#include <QString>
#include <functional>

#include "hal/Buttonflat.h"
#include "hal/HalExport.h"

class TCustomEdit;
class TDataSource;

using TBeforePesqEvent = std::function<void(TObject* sender, bool& flag)>;

class HAL_EXPORT TBtnPesquisa : public TButtonFlat {
 public:
  explicit TBtnPesquisa(TComponent* owner);
  ~TBtnPesquisa() override;

  TCustomEdit* Associate() const { return associate_; }
  void SetAssociate(TCustomEdit* edit) { associate_ = edit; }
  // The title of the lookup window ("Pesquisa" when empty).
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source) { dataSource_ = source; }
  const QString& EmptyError() const { return emptyError_; }
  void SetEmptyError(const QString& text) { emptyError_ = text; }
  bool PesqChave() const { return pesqChave_; }
  void SetPesqChave(bool pesqChave) { pesqChave_ = pesqChave; }

  // Runs the lookup (OnClick is not used by this button).
  void Click() override;

  TBeforePesqEvent OnBeforePesq;
  TNotifyEvent OnAfterPesq;

 private:
  TCustomEdit* associate_ = nullptr;
  QString title_;
  TDataSource* dataSource_ = nullptr;
  QString emptyError_;
  bool pesqChave_ = false;
};

// The glyph that lookup buttons show: a hand pointing at a red mark.
HAL_EXPORT QImage LookupGlyph();
