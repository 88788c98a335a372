#pragma once
// The list that a lookup button offers: a filter edit over a table of rows. Internal to the
// lookup button; tests drive it through its widgets ("edtFiltro", "grdRegistros").

#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;
class QTableWidget;

class PesquisaDialog : public QDialog {
 public:
  PesquisaDialog(QWidget* parent, const QString& title, const QStringList& labels,
                 const QList<QStringList>& rows, int preselected);
  // The chosen row (an index into the rows given), or -1 before a choice.
  int Chosen() const { return chosen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Filter(const QString& text);
  void Move(int step);
  void Choose();

  QLineEdit* filter_;
  QTableWidget* table_;
  int chosen_ = -1;
};
