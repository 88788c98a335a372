/*
 * Collects a user name and passwords and passes them to the submit_ callback, which returns
 * nothing on success or a text that explains the refusal. tryChange closes the dialog only on
 * success; after a refusal it shows the text and prepares the fields for another try. The callback
 * runs while the dialog is still open, so it is where a caller gets the typed values.
 */
#include "host/ChangePasswordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

ChangePasswordDialog::ChangePasswordDialog(const QString& user, Submit submit, QWidget* parent)
    : QDialog(parent),
      submit_(std::move(submit)),
      user_(new QLineEdit(user, this)),
      current_(new QLineEdit(this)),
      new_(new QLineEdit(this)),
      repeat_(new QLineEdit(this)),
      problem_(new QLabel(this)),
      buttons_(new QDialogButtonBox(this)) {
  setWindowTitle(QStringLiteral("Alterar senha"));
  setObjectName(QStringLiteral("ChangePasswordDialog"));
  user_->setObjectName(QStringLiteral("edtUsuario"));
  current_->setObjectName(QStringLiteral("edtSenhaAtual"));
  new_->setObjectName(QStringLiteral("edtNovaSenha"));
  repeat_->setObjectName(QStringLiteral("edtConfirmaSenha"));
  problem_->setObjectName(QStringLiteral("lblProblema"));
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));
  problem_->setWordWrap(true);
  problem_->hide();
  user_->setMaxLength(64);
  // The user logged in during this run changes their own password.
  user_->setReadOnly(!user.isEmpty());
  for (QLineEdit* password : {current_, new_, repeat_}) password->setEchoMode(QLineEdit::Password);

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Usuário:"), user_);
  form->addRow(QStringLiteral("Senha &atual:"), current_);
  form->addRow(QStringLiteral("&Nova senha:"), new_);
  form->addRow(QStringLiteral("&Confirme a nova senha:"), repeat_);
  layout->addLayout(form);
  layout->addWidget(problem_);
  QPushButton* change =
      buttons_->addButton(QStringLiteral("Alterar"), QDialogButtonBox::AcceptRole);
  buttons_->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  change->setDefault(true);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::tryChange);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The repeated password is left out of this check: an empty one leaves the button enabled, and
  // tryChange reports the mismatch.
  const auto updateChange = [this, change] {
    change->setEnabled(!user_->text().trimmed().isEmpty() && !current_->text().isEmpty() &&
                       !new_->text().isEmpty());
  };
  for (QLineEdit* edit : {user_, current_, new_})
    connect(edit, &QLineEdit::textChanged, this, updateChange);
  // Sets the initial state, since no edit has fired textChanged yet; the button starts disabled
  // because the passwords are empty.
  updateChange();
  (user.isEmpty() ? user_ : current_)->setFocus();
}

void ChangePasswordDialog::tryChange() {
  std::optional<QString> problem;
  // A mismatch is answered here, without calling submit_.
  if (new_->text() != repeat_->text()) {
    problem = QStringLiteral("A nova senha e a confirmação não conferem.");
  } else {
    problem = submit_(user_->text().trimmed(), current_->text(), new_->text());
  }
  if (!problem) {
    // After accept() the edits are empty, so a caller cannot read the passwords from them.
    clearPasswords();
    accept();
    return;
  }
  problem_->setText(*problem);
  problem_->show();
  // Clearing the new password fires textChanged, which disables the button until one is typed
  // again.
  new_->clear();
  repeat_->clear();
  current_->selectAll();
  current_->setFocus();
}

void ChangePasswordDialog::clearPasswords() {
  for (QLineEdit* password : {current_, new_, repeat_}) password->clear();
}

}  // namespace host
