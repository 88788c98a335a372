#pragma once
// The dialog "Alterar senha", in which the user changes their own password on the
// application server: the user, the current password and the new one twice, "Alterar" and
// "Cancelar". It checks that the two new ones are the same, then hands the change to
// `submit`; a refusal (the server's rules, a wrong current password, an unreachable server)
// stays in the dialog for the user to correct or cancel.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace host {

class ChangePasswordDialog : public QDialog {
  Q_OBJECT

 public:
  // Changes the password; the reason when it did not, for the user.
  using Submit = std::function<std::optional<QString>(const QString& user, const QString& current,
                                                      const QString& replacement)>;

  // `user` fills the user field; the user may type another name when it is empty.
  ChangePasswordDialog(const QString& user, Submit submit, QWidget* parent = nullptr);

  QLineEdit* userEdit() const { return user_; }
  QLineEdit* currentEdit() const { return current_; }
  QLineEdit* newEdit() const { return new_; }
  QLineEdit* repeatEdit() const { return repeat_; }
  QLabel* problemLabel() const { return problem_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  void tryChange();
  void clearPasswords();

  Submit submit_;
  QLineEdit* user_;
  QLineEdit* current_;
  QLineEdit* new_;
  QLineEdit* repeat_;
  QLabel* problem_;
  QDialogButtonBox* buttons_;
};

}  // namespace host
