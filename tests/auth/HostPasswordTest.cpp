// The real host's "Alterar senha" against a real server that requires a login: the menu
// entry, the dialog's own check of the two new passwords, the server's refusals shown in the
// dialog, and a change that later logins of the run use without asking.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "AuthTestSupport.h"
#include "common/ModalScript.h"
#include "hal/Halvorn.h"
#include "hal/Netconnection.h"
#include "host/ChangePasswordDialog.h"
#include "host/HostApplication.h"
#include "host/LoginDialog.h"
#include "host/MainWindow.h"
#include "support/LineClient.h"
#include "vcl/SysUtils.h"

namespace hoxtest {
namespace {

// Both passwords have 16 characters, so neither meets the dialog's rule of at least 8. The
// refusals below come from what each submit changes on purpose.
const QString kPassword = QStringLiteral("senha forte 2024");
const QString kNewPassword = QStringLiteral("outra senha 2025");

// Clicks by exact caption. If no button carries the text, nothing is clicked and no failure is
// reported here; a renamed button shows only in the caller's later checks.
void press(QDialogButtonBox* buttons, const QString& text) {
  for (QAbstractButton* button : buttons->buttons())
    if (button->text() == text) button->click();
}

// Fills the dialog and presses "Alterar".
void submit(host::ChangePasswordDialog* dialog, const QString& current, const QString& replacement,
            const QString& repeated) {
  // Overwrites all three password fields, so it can run again and again on the same open dialog
  // without leftovers of the last try. The user field is left alone: where it is editable, the
  // caller fills it first.
  dialog->currentEdit()->setText(current);
  dialog->newEdit()->setText(replacement);
  dialog->repeatEdit()->setText(repeated);
  press(dialog->buttons(), QStringLiteral("Alterar"));
}

// Runs a real server and a real host in one process. The tests drive the host through its menu and
// dialogs, and ask the server over a separate line client what really changed.
class HostPasswordTest : public testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the database and its user must be there before the server opens it, and
    // the host's settings need the port, which is known only once the server exists.
    const QString database = dir_.filePath("hox00400.db");
    prepareDemoDatabase(database, "ana", kPassword.toUtf8());
    server_ = std::make_unique<AuthTestServer>(database, AuthServerSetup{});
    settings_.database = database;
    settings_.serverHost = QStringLiteral("127.0.0.1");
    settings_.serverPort = server_->port();
    // Kept in the temporary directory, so a test neither reads nor leaves behind a file of another
    // run.
    settings_.rememberFile = dir_.filePath("hox-host.ini");
    host_ = std::make_unique<host::HostApplication>(settings_);
  }
  // Takes things down in the reverse of their making: the connection, then the host, then the
  // server they talk to. A test may have reset the server itself already; a second reset does
  // nothing.
  void TearDown() override {
    connection_.reset();
    host_.reset();
    server_.reset();
  }
  // A connection as a screen makes its own, opened with the login the host answers.
  TNetConnection& openConnection() {
    // Replaces any connection opened before. The fixture keeps ownership, and the hook below reads
    // the member, so the returned reference is good only until TearDown or the next call.
    connection_ = std::make_unique<TNetConnection>(nullptr);
    connection_->SetServerName(QStringLiteral("HOX00400.rdmParametroGestao"));
    // The callers wrap the opening in ASSERT_NO_THROW, which can notice a failed login only if it
    // arrives as an exception.
    connection_->SetThrowException(true);
    connection_->BeforeConnect = [this](TObject*) {
      connection_->SetHost(Halvorn::WebURL());
      connection_->SetPort(Halvorn::WebPort());
    };
    connection_->Open();
    return *connection_;
  }
  // Asks the server over a connection of its own, past the host and whatever login it holds. Any
  // error counts as false, not just a refused password.
  bool logsIn(const QString& password) {
    LineClient client(server_->port());
    return !client.call("login", {"ana", password}).isError;
  }
  // Chooses "Alterar senha" in the main window's menu.
  void choosePasswordChange() {
    // Found by object name, not by caption. The ASSERT leaves only this helper, not the test, so
    // callers must still check that the dialog was really shown.
    QAction* action = host_->mainWindow().findChild<QAction*>(QStringLiteral("AlterarSenha"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Alterar senha"));
    action->trigger();
  }

  // Declared first and so destroyed last: the directory goes only after the server and host that
  // use files in it.
  QTemporaryDir dir_;
  std::unique_ptr<AuthTestServer> server_;
  host::HostSettings settings_;
  std::unique_ptr<host::HostApplication> host_;
  std::unique_ptr<TNetConnection> connection_;
};

TEST_F(HostPasswordTest, TheLoggedInUserChangesTheirPasswordAndTheRunGoesOnWithIt) {
  {
    // The script answers the login dialog that comes up while the connection opens. The block ends
    // its life before the script for the password dialog is made, so the two never overlap.
    ModalScript login([](QDialog* dialog) {
      auto* asked = qobject_cast<host::LoginDialog*>(dialog);
      ASSERT_NE(asked, nullptr);
      asked->userEdit()->setText("ana");
      asked->passwordEdit()->setText(kPassword);
      press(asked->buttons(), QStringLiteral("Entrar"));
    });
    ASSERT_NO_THROW(openConnection());
  }

  // Filled inside the script and compared after it, since the dialog's fields can be read only
  // while it exists.
  QStringList problems;
  QString offeredUser;
  bool userFixed = false;
  ModalScript script([&](QDialog* dialog) {
    auto* change = qobject_cast<host::ChangePasswordDialog*>(dialog);
    ASSERT_NE(change, nullptr) << "not the password dialog";
    offeredUser = change->userEdit()->text();
    userFixed = change->userEdit()->isReadOnly();
    // Each try breaks one thing: first 2025 against 2026 in the repeated password, then "curta"
    // with 5 characters, then a wrong current password with a valid new pair. The label is read
    // right after the click, so the answer must be there when the click returns.
    submit(change, kPassword, kNewPassword, QStringLiteral("outra senha 2026"));
    problems << change->problemLabel()->text();
    submit(change, kPassword, QStringLiteral("curta"), QStringLiteral("curta"));
    problems << change->problemLabel()->text();
    submit(change, QStringLiteral("errada"), kNewPassword, kNewPassword);
    problems << change->problemLabel()->text();
    // Three refusals have left the dialog open; the fourth try, with everything right, must close
    // it.
    ASSERT_TRUE(change->isVisible());
    submit(change, kPassword, kNewPassword, kNewPassword);
    EXPECT_FALSE(change->isVisible());
  });
  choosePasswordChange();
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(offeredUser, QStringLiteral("ana"));
  EXPECT_TRUE(userFixed);
  EXPECT_EQ(problems, (QStringList{"A nova senha e a confirmação não conferem.",
                                   "A nova senha deve ter pelo menos 8 caracteres.",
                                   "Usuário ou senha atual inválidos."}));
  EXPECT_EQ(host_->mainWindow().statusText(), QStringLiteral("Senha do usuário ana alterada."));
  EXPECT_FALSE(logsIn(kPassword));
  EXPECT_TRUE(logsIn(kNewPassword));

  // A new connection of this run logs in with the new password, without asking.
  connection_->Close();
  // By now the server refuses the old password, so an opening without a dialog proves that the
  // host has taken over the new one for its logins.
  ModalScript noDialog([](QDialog*) { ADD_FAILURE() << "the login was asked again"; });
  ASSERT_NO_THROW(connection_->Open());
  EXPECT_FALSE(noDialog.Ran());
}

// No connection is opened first, so the host knows no user and the field must be editable, unlike
// in the test above.
TEST_F(HostPasswordTest, WithoutALoginTheUserNamesThemselvesAndCancelChangesNothing) {
  ModalScript script([&](QDialog* dialog) {
    auto* change = qobject_cast<host::ChangePasswordDialog*>(dialog);
    ASSERT_NE(change, nullptr);
    EXPECT_FALSE(change->userEdit()->isReadOnly());
    change->userEdit()->setText("ana");
    // The entries would make a valid change, so it is Cancelar alone that keeps the old password
    // in force.
    change->currentEdit()->setText(kPassword);
    change->newEdit()->setText(kNewPassword);
    change->repeatEdit()->setText(kNewPassword);
    press(change->buttons(), QStringLiteral("Cancelar"));
  });
  choosePasswordChange();
  ASSERT_TRUE(script.Ran());
  EXPECT_TRUE(logsIn(kPassword));
  EXPECT_EQ(host_->mainWindow().statusText(), QString());

  // A server out of reach is said in the dialog, which stays for another try.
  server_.reset();
  // The host still holds the port of the server just stopped, so its call finds nobody there. The
  // server has to go after logsIn above, which needs its port.
  QString problem;
  ModalScript unreachable([&](QDialog* dialog) {
    auto* change = qobject_cast<host::ChangePasswordDialog*>(dialog);
    ASSERT_NE(change, nullptr);
    change->userEdit()->setText("ana");
    submit(change, kPassword, kNewPassword, kNewPassword);
    problem = change->problemLabel()->text();
    EXPECT_TRUE(change->isVisible());
  });
  choosePasswordChange();
  // Checks only that the message names the server's address, not its wording. It also fails if the
  // dialog never came up, as the text is then empty.
  EXPECT_TRUE(problem.contains("127.0.0.1")) << problem.toStdString();
}

}  // namespace
}  // namespace hoxtest
