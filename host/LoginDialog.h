#pragma once
// The dialog in which the user logs in to the application server: user, password, "Entrar"
// and "Cancelar". After a refusal it says so and asks again.

#include <QDialog>
#include <QString>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace host {

struct Credentials {
  QString user;
  QString password;
};

class LoginDialog : public QDialog {
  Q_OBJECT

 public:
  // `server` names the server or servers ("10.0.0.5:4000"); `user` fills the user field; `rejected`
  // shows that the last credentials were refused.
  LoginDialog(const QString& server, const QString& user, bool rejected, QWidget* parent = nullptr);

  // Shows the dialog modally; the typed credentials, or nothing when the user cancelled.
  static std::optional<Credentials> ask(const QString& server, const QString& user, bool rejected,
                                        QWidget* parent);

  QLineEdit* userEdit() const { return user_; }
  QLineEdit* passwordEdit() const { return password_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  QLineEdit* user_;
  QLineEdit* password_;
  QDialogButtonBox* buttons_;
};

}  // namespace host
