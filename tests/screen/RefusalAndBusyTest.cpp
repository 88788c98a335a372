// What the user meets around a save: a stored record whose method or day the screen cannot
// show is saved all the same; a rule's refusal is never shown as another user's change; every
// remote call shows the busy cursor; the conflict's list words its values from the message
// table.

#include <atomic>
#include <mutex>
#include <optional>

#include "ScreenTest.h"
#include "vcl/Forms.h"

namespace {

const QString kMaskInUse = QStringLiteral(
    "O campo \"Máscara - Classificação do Bem\" não pode ser alterado: a máscara já está em uso "
    "nas classificações de bens da empresa.");

class RefusalAndBusyTest : public ScreenTest {
 public:
  // Company 02 loaded and its mask changed here; meanwhile another program codes a
  // classification with the stored mask, which the server then refuses to change.
  void ChangeMaskWhileItComesIntoUse() {
    LoadCompany(QStringLiteral("02"));
    Retype(screen->dbeCDPICTBEM, QStringLiteral("9.9"));
    host.server.Exec(
        "INSERT INTO CLASSIFBEM (CDEMPRESA, CDCLASSIFBEM, NMCLASSIFBEM, CDPICTBEM)"
        " VALUES ('02', 'a.01.001', 'Imóveis', 'a.99.999')");
  }
  bool QuestionAsked() const {
    for (const QString& text : host.dialogs.Texts())
      if (text.contains(QStringLiteral("Deseja carregar os dados atuais?"))) return true;
    return false;
  }
};

TEST_F(RefusalAndBusyTest, ARecordWithAMethodAndDayTheScreenCannotShowIsSaved) {
  const struct {
    const char* method;
    const char* day;
  } stored[] = {{"5", ""}, {"9", "10"}};
  for (const auto& each : stored) {
    SCOPED_TRACE(std::string("method ") + each.method + " day " + each.day);
    host.server.Exec(
        "UPDATE PARAMEMPRESA SET IDTPCALCDEPREC = ?, NRDIAAQUIBEM = ?,"
        " VRMINDEPBEM = 1000 WHERE CDEMPRESA = '02'",
        {QString::fromUtf8(each.method), QString::fromUtf8(each.day)});
    host.dialogs.shown.clear();
    LoadCompany(QStringLiteral("02"));
    Retype(screen->dbeVRMINDEPBEM, QStringLiteral("777"));
    Confirm();
    EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
    EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
    EXPECT_DOUBLE_EQ(Stored("02", "VRMINDEPBEM").toDouble(), 777);
    // No radio was checked: the method and the day went back as they were stored.
    EXPECT_EQ(CheckedMethod(), QStringLiteral("none"));
    EXPECT_EQ(Stored("02", "IDTPCALCDEPREC").toString(), QString::fromUtf8(each.method));
    EXPECT_EQ(Stored("02", "NRDIAAQUIBEM").toString(), QString::fromUtf8(each.day));
    EXPECT_FALSE(Editing());
  }
}

TEST_F(RefusalAndBusyTest, ARuleRefusalShowsItsMessageAndNoReloadQuestion) {
  ChangeMaskWhileItComesIntoUse();
  Confirm();
  EXPECT_EQ(host.reported, QStringList{kMaskInUse});
  EXPECT_FALSE(QuestionAsked());
  EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QStringLiteral("9.9"));
  EXPECT_TRUE(screen->sbtConfirma->Enabled());
  EXPECT_EQ(Stored("02", "CDPICTBEM").toString(), QStringLiteral("a.99.999"));
}

TEST_F(RefusalAndBusyTest, ARuleRefusalWhileAnotherUserChangedTheRecordShowsTheRuleFirst) {
  ChangeMaskWhileItComesIntoUse();
  host.server.Exec("UPDATE PARAMEMPRESA SET IDAGRUPAITEM = 'S' WHERE CDEMPRESA = '02'");
  std::optional<bool> questionBeforeRule;
  host.dialogs.onShow = [&] {
    if (!questionBeforeRule) questionBeforeRule = host.reported.isEmpty();
  };
  host.dialogs.answers = {mrNo};
  Confirm();
  host.dialogs.onShow = nullptr;
  EXPECT_EQ(host.reported, QStringList{kMaskInUse});
  ASSERT_EQ(host.dialogs.Texts().size(), 1) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_EQ(questionBeforeRule, std::optional<bool>(false));  // the rule's message came first
  EXPECT_TRUE(QuestionAsked());
  // The list words the flag with the message table's texts.
  EXPECT_TRUE(host.dialogs.Texts().at(0).contains(
      QStringLiteral("Agrupar a quantidade de itens em um único bem: Não → Sim")));
  EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QStringLiteral("9.9"));
  EXPECT_TRUE(screen->sbtConfirma->Enabled());
}

TEST_F(RefusalAndBusyTest, TheConflictListTakesItsWordsFromTheMessageTable) {
  QStringList messages = screen->msgPadrao->Messages();
  for (QString& entry : messages) {
    if (entry.startsWith(QLatin1String("sim|"))) entry = QStringLiteral("sim|SIM");
    if (entry.startsWith(QLatin1String("nao|"))) entry = QStringLiteral("nao|NÃO");
    if (entry.startsWith(QLatin1String("vazio|"))) entry = QStringLiteral("vazio|<nada>");
  }
  screen->msgPadrao->SetMessages(messages);
  LoadCompany(QStringLiteral("02"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("777"));
  host.server.Exec(
      "UPDATE PARAMEMPRESA SET IDAGRUPAITEM = 'S', CDTIPOFORN = '001' WHERE CDEMPRESA = '02'");
  host.dialogs.answers = {mrNo};
  Confirm();
  ASSERT_EQ(host.dialogs.Texts().size(), 1);
  const QString list = host.dialogs.Texts().first();
  EXPECT_TRUE(
      list.contains(QStringLiteral("Agrupar a quantidade de itens em um único bem: NÃO → SIM")))
      << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("Tipo de Fornecedor de Seguradora: <nada> → 001")))
      << list.toStdString();
}

TEST_F(RefusalAndBusyTest, EveryRemoteCallShowsTheBusyCursor) {
  std::mutex mutex;
  QStringList calls;
  QList<int> cursors;
  host.server.SetOnCall([&](const QString& method) {
    // The screen waits for this answer on its own thread: what it shows now is what the user
    // sees for the whole call.
    const std::lock_guard<std::mutex> lock(mutex);
    calls.append(method);
    cursors.append(Screen->Cursor());
  });
  // Company 01 holds a supplier type: Confirm checks it with the server before the save.
  LoadCompany(QStringLiteral("01"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("1,5"));
  Confirm();
  host.server.SetOnCall(nullptr);

  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  EXPECT_EQ(calls, QStringList({"GetEmpresa", "GetMaskJaCad", "GetTipoForn", "SetParamEmpresa"}));
  EXPECT_EQ(cursors, QList<int>(calls.size(), crHourGlass));
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

}  // namespace
