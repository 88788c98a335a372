/*
 * Lets the user pick a row of a data set from a modal list and writes its key into an edit. Click
 * copies the visible fields of every row into string lists, puts the cursor back and shows the
 * dialog on that copy. The link between list and data set is the row's position alone, so the row
 * order must not change while the dialog is open.
 */
#include "hal/Btnpesquisa.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPolygon>

#include "hal/Consiste.h"
#include "vcl/DB.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "hal/PesquisaDialog.h"
#include "vcl/StdCtrls.h"

namespace {

// Moves the cursor to the row at `index` (from 0).
void MoveTo(TDataSet* dataSet, int index) {
  dataSet->First();
  // An index past the last row stops at the end; a negative one stays on the first row.
  for (int i = 0; i < index && !dataSet->Eof(); ++i) dataSet->Next();
}

bool SameKey(const QString& key, const QString& typed) {
  const QString text = typed.trimmed();
  // An empty edit matches no key, so the first row stays preselected.
  if (text.isEmpty()) return false;
  return key == text || key == Consiste::Ajusta(text, static_cast<int>(key.size()));
}

}  // namespace

TBtnPesquisa::TBtnPesquisa(TComponent* owner) : TButtonFlat(owner) {
  SetNumGlyphs(2);
  SetGlyph(LookupGlyph());
}

TBtnPesquisa::~TBtnPesquisa() = default;

void TBtnPesquisa::Click() {
  bool flag = true;
  if (OnBeforePesq) OnBeforePesq(this, flag);
  if (!flag) return;

  TDataSet* dataSet = dataSource_ ? dataSource_->DataSet() : nullptr;
  if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) {
    MessageDlg(
        emptyError_.isEmpty() ? QStringLiteral("Não há registros para pesquisar.") : emptyError_,
        mtInformation, mbOK, 0);
    return;
  }
  // The walk over the rows below moves the cursor, so it may not start during an edit or insert.
  if (dataSet->State() != dsBrowse)
    throw Exception(QStringLiteral("Conclua a edição dos dados antes de pesquisar."));

  QStringList labels;
  QList<TField*> shown;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (dataSet->Fields(i)->Visible()) {
      shown.append(dataSet->Fields(i));
      labels.append(dataSet->Fields(i)->DisplayLabel());
    }
  // The key is the first field even when that field is hidden and so missing from the list.
  TField* key = dataSet->Fields(0);
  const QString typed = pesqChave_ && associate_ ? associate_->Text() : QString();

  // RecNo counts from 1 and MoveTo from 0: record 3 is index 2.
  const int original = dataSet->RecNo() - 1;
  QList<QStringList> rows;
  int preselected = 0;
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
    QStringList row;
    for (TField* field : shown) row.append(field->AsString());
    // Taken before the append, rows.size() is the index of the current row. If several keys match,
    // the last one wins.
    if (pesqChave_ && SameKey(key->AsString(), typed)) preselected = static_cast<int>(rows.size());
    rows.append(row);
  }
  // Done before the dialog opens, so a cancelled lookup leaves the data set on its former row.
  MoveTo(dataSet, original);

  QWidget* parent = Application ? Application->MainWindow() : nullptr;
  PesquisaDialog dialog(parent, title_.isEmpty() ? QStringLiteral("Pesquisa") : title_, labels,
                        rows, preselected);
  // A QPointer becomes null if the widget is destroyed while the dialog runs.
  QPointer<QWidget> focused = QApplication::focusWidget();
  const bool accepted = dialog.exec() == QDialog::Accepted && dialog.Chosen() >= 0;
  // The user goes on where they were: the window and the widget that had the focus get it
  // back (a window system does not always hand it back by itself).
  if (focused) {
    focused->window()->activateWindow();
    focused->setFocus(Qt::OtherFocusReason);
  }
  if (!accepted) return;

  // Chosen() is used as an index into the collected rows, which stand in data set order.
  MoveTo(dataSet, dialog.Chosen());
  if (associate_) associate_->SetText(key->AsString());
  if (OnAfterPesq) OnAfterPesq(this);
}

QImage LookupGlyph() {
  return MakeTwoStateGlyph([](QPainter& painter) {
    // The red mark the hand points at.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 0, 0));
    painter.drawEllipse(QRect(10, 1, 5, 5));
    // The hand: a pointing finger and the palm, outlined in black.
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(QColor(255, 224, 189));
    // Painted after the mark, so the fingertip covers its edge.
    painter.drawPolygon(
        QPolygon({{2, 14}, {2, 9}, {5, 7}, {9, 3}, {11, 5}, {8, 8}, {10, 8}, {10, 14}}));
  });
}
