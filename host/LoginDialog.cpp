/*
 * Builds the modal login form and hands back what was typed, without checking it against the
 * server. ask keeps the dialog on its own stack, runs it and copies the fields out before it is
 * destroyed. A refusal is shown only when the caller asks again with `rejected` set.
 */
#include "host/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

LoginDialog::LoginDialog(const QString& server, const QString& user, bool rejected, QWidget* parent)
    : QDialog(parent),
      user_(new QLineEdit(user, this)),
      password_(new QLineEdit(this)),
      buttons_(new QDialogButtonBox(this)) {
  setWindowTitle(QStringLiteral("Login no servidor de aplicação"));
  setObjectName(QStringLiteral("LoginDialog"));
  user_->setObjectName(QStringLiteral("edtUsuario"));
  password_->setObjectName(QStringLiteral("edtSenha"));
  password_->setEchoMode(QLineEdit::Password);
  // Also cuts a longer name passed in as `user` to its first 64 characters.
  user_->setMaxLength(64);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Servidor de aplicação %1").arg(server), this));
  if (rejected) {
    auto* refused = new QLabel(QStringLiteral("Usuário ou senha inválidos."), this);
    refused->setObjectName(QStringLiteral("lblRecusado"));
    refused->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(refused);
  }
  auto* form = new QFormLayout;
  // The form layout makes each label the buddy of its field, so Alt+U and Alt+S move the focus
  // there.
  form->addRow(QStringLiteral("&Usuário:"), user_);
  form->addRow(QStringLiteral("&Senha:"), password_);
  layout->addLayout(form);

  QPushButton* enter = buttons_->addButton(QStringLiteral("Entrar"), QDialogButtonBox::AcceptRole);
  buttons_->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  enter->setDefault(true);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A name of spaces only keeps the button disabled; an empty password does not.
  const auto updateEnter = [this, enter] { enter->setEnabled(!user_->text().trimmed().isEmpty()); };
  connect(user_, &QLineEdit::textChanged, this, updateEnter);
  // The field was filled before the connection existed, so the first state must be set by hand.
  updateEnter();
  (user.isEmpty() ? user_ : password_)->setFocus();
}

std::optional<Credentials> LoginDialog::ask(const QString& server, const QString& user,
                                            bool rejected, QWidget* parent) {
  LoginDialog dialog(server, user, rejected, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Only the user name is trimmed, since spaces may belong to a password.
  Credentials typed{dialog.userEdit()->text().trimmed(), dialog.passwordEdit()->text()};
  dialog.passwordEdit()->clear();
  return typed;
}

}  // namespace host
