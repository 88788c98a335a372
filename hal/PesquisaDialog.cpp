/*
 * Shows a modal list of text rows under a filter and remembers which row the user took. Typing in
 * the filter hides the rows that do not match instead of removing them, so a table row keeps its
 * index in the caller's list and chosen_ can be returned as it is. Enter, a double click and OK
 * all end in Choose, which reads the table's selection; the arrow keys in the filter move that
 * same selection.
 */
#include "hal/PesquisaDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

PesquisaDialog::PesquisaDialog(QWidget* parent, const QString& title, const QStringList& labels,
                               const QList<QStringList>& rows, int preselected)
    : QDialog(parent), filter_(new QLineEdit(this)), table_(new QTableWidget(this)) {
  setObjectName(QStringLiteral("PesquisaDialog"));
  setWindowTitle(title);
  setModal(true);
  resize(460, 320);

  filter_->setObjectName(QStringLiteral("edtFiltro"));
  table_->setObjectName(QStringLiteral("grdRegistros"));
  table_->setColumnCount(static_cast<int>(labels.size()));
  table_->setHorizontalHeaderLabels(labels);
  table_->setRowCount(static_cast<int>(rows.size()));
  // value() gives an empty text when a row has fewer entries than there are labels. Every cell
  // therefore gets an item, which Filter relies on when it calls item() without a null check.
  for (int row = 0; row < rows.size(); ++row)
    for (int column = 0; column < labels.size(); ++column)
      table_->setItem(row, column, new QTableWidgetItem(rows.at(row).value(column)));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The list picks whole rows: Tab goes on to the buttons, as in the other windows, instead of
  // moving from cell to cell where nothing shows it.
  table_->setTabKeyNavigation(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->resizeColumnsToContents();
  // An index outside the rows, such as -1, opens the list with nothing selected.
  if (preselected >= 0 && preselected < rows.size()) table_->selectRow(preselected);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Enter is handled here, so no button takes it as the default one.
  for (QAbstractButton* button : buttons->buttons())
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Choose(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { Choose(); });
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { Filter(text); });
  filter_->installEventFilter(this);
  table_->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Procurar:"), this));
  layout->addWidget(filter_);
  layout->addWidget(table_);
  layout->addWidget(buttons);
  filter_->setFocus();
}

bool PesquisaDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Choose();
      // Returning true ends the key here, so neither the widget nor the dialog handles it again.
      return true;
    }
    // Only the filter's arrows are redirected; the table handles its own.
    if (watched == filter_ && (key == Qt::Key_Down || key == Qt::Key_Up)) {
      Move(key == Qt::Key_Down ? 1 : -1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void PesquisaDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The button box makes its OK button the default one when it is shown. Enter is handled
  // here, and a default button looks the same with the focus and without it.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setDefault(false);
}

void PesquisaDialog::Filter(const QString& text) {
  const QString wanted = text.trimmed();
  int firstShown = -1;
  for (int row = 0; row < table_->rowCount(); ++row) {
    bool match = wanted.isEmpty();
    for (int column = 0; !match && column < table_->columnCount(); ++column)
      match = table_->item(row, column)->text().contains(wanted, Qt::CaseInsensitive);
    table_->setRowHidden(row, !match);
    if (match && firstShown < 0) firstShown = row;
  }
  // The selection stays while its row is visible; otherwise it jumps to the first match. With no
  // match it is cleared, so Choose has nothing to take.
  const int current = table_->currentRow();
  if (current < 0 || table_->isRowHidden(current)) {
    if (firstShown >= 0)
      table_->selectRow(firstShown);
    else
      table_->clearSelection();
  }
}

void PesquisaDialog::Move(int step) {
  // Without a current row, currentRow() is -1: a step of 1 starts at row 0, while -1 starts at -2
  // and ends at once. If no visible row lies ahead, the selection stays.
  for (int row = table_->currentRow() + step; row >= 0 && row < table_->rowCount(); row += step)
    if (!table_->isRowHidden(row)) {
      table_->selectRow(row);
      return;
    }
}

void PesquisaDialog::Choose() {
  const QList<QTableWidgetSelectionRange> selected = table_->selectedRanges();
  if (selected.isEmpty()) return;  // nothing left to choose after filtering
  const int row = selected.first().topRow();
  if (table_->isRowHidden(row)) return;
  // Set before accept(), so Chosen() is already valid when the dialog closes.
  chosen_ = row;
  accept();
}
