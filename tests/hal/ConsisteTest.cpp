// Consiste: code padding, blank check, the error message that aborts, and the reading of
// server results.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "hal/Consiste.h"
#include "vcl/SysUtils.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"

namespace {

// Checks the helper functions one by one, with RecordingDialogs standing in for the real message
// boxes so that text, type, buttons and help context can be read afterwards. Server results are
// built with the wire encoder and passed to CheckResultServ, which either returns the packet or
// leaves by an exception. The kind of exception matters: EAbort means the user has already seen
// the message, any other one still carries it. The dialog record is therefore checked together
// with the exception.
struct AjustaCase {
  const char* typed;
  int width;
  const char* expected;
};

TEST(ConsisteAjusta, PadsTypedCodesOnTheLeft) {
  // Blanks around the code are dropped before zeros are added, so "7 " and " 7" both give "07",
  // and an empty or blank code becomes all zeros. A code longer than the width is kept whole:
  // "123" at width 2 stays "123".
  const AjustaCase cases[] = {
      {"1", 2, "01"},   {"7 ", 2, "07"}, {" 7", 2, "07"},     {"", 2, "00"},
      {"  ", 2, "00"},  {"12", 2, "12"}, {"123", 2, "123"},   {"5", 3, "005"},
      {"42", 3, "042"}, {"1", 1, "1"},   {"1234", 3, "1234"},
  };
  for (const AjustaCase& c : cases)
    EXPECT_EQ(Consiste::Ajusta(QString::fromUtf8(c.typed), c.width), QString::fromUtf8(c.expected))
        << "typed \"" << c.typed << "\" width " << c.width;
}

TEST(ConsisteEmptyString, TrueOnlyForBlanks) {
  EXPECT_TRUE(Consiste::EmptyString(QString()));
  EXPECT_TRUE(Consiste::EmptyString(QStringLiteral("")));
  EXPECT_TRUE(Consiste::EmptyString(QStringLiteral("  ")));
  // A single other character is enough, wherever the blanks are, and a zero does not count as
  // blank.
  EXPECT_FALSE(Consiste::EmptyString(QStringLiteral(" 1")));
  EXPECT_FALSE(Consiste::EmptyString(QStringLiteral("0 ")));
}

TEST(ConsisteMensErro, ShowsTheTextThenAbortsSilently) {
  RecordingDialogs dialogs;
  // Set only if MensErro returns, which it must not do when asked to abort.
  bool after = false;
  EXPECT_THROW(
      {
        Consiste::MensErro(QStringLiteral("Empresa deve ser informada."), true);
        after = true;
      },
      EAbort);
  EXPECT_FALSE(after);
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Empresa deve ser informada."));
  EXPECT_EQ(dialogs.shown[0].type, mtError);
  EXPECT_EQ(dialogs.shown[0].buttons, TMsgDlgButtons(mbOK));
}

TEST(ConsisteMensErro, WithoutAbortOnlyShows) {
  RecordingDialogs dialogs;
  EXPECT_NO_THROW(Consiste::MensErro(QStringLiteral("Aviso."), false));
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Aviso."));
}

// Builds a packet with one record. Every call gives an equal one, so a test can encode one and
// compare with another.
QJsonObject SamplePacket() {
  wire::RecordSet records;
  records.fields = {{QStringLiteral("CDEMPRESA"), wire::FieldKind::Text, 2, {}}};
  records.rows = {{QStringLiteral("01")}};
  return wire::encodeRecordSet(records);
}

TEST(ConsisteCheckResultServ, SuccessReturnsThePacket) {
  RecordingDialogs dialogs;
  const QVariant result(wire::encodeServerResult(wire::ServerResult::success(SamplePacket())));
  const QVariant packet = Consiste::CheckResultServ(result, true, 0);
  // The packet must come out as a JSON object, not as text; comparing without this check could
  // hide a conversion.
  ASSERT_EQ(packet.typeId(), QMetaType::QJsonObject);
  EXPECT_EQ(packet.toJsonObject(), SamplePacket());
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(ConsisteCheckResultServ, RefusedRaisesTheServersMessage) {
  RecordingDialogs dialogs;
  const QVariant result(wire::encodeServerResult(
      wire::ServerResult::refused(QStringLiteral("Registro alterado por outro usuário."))));
  try {
    Consiste::CheckResultServ(result, true, 0);
    FAIL() << "a refused result returned normally";
  } catch (const EAbort&) {
    FAIL() << "a refused result must carry its message";
  } catch (const Consiste::EResultRefused& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Registro alterado por outro usuário."));
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(ConsisteCheckResultServ, RefusedWithoutRaiseShowsAndAborts) {
  // With the second argument false the function shows the refusal itself and then aborts; the 7
  // passed in must reach the dialog as its help context.
  RecordingDialogs dialogs;
  const QVariant result(
      wire::encodeServerResult(wire::ServerResult::refused(QStringLiteral("Recusado."))));
  EXPECT_THROW(Consiste::CheckResultServ(result, false, 7), EAbort);
  ASSERT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Recusado."));
  EXPECT_EQ(dialogs.shown[0].helpContext, 7);
}

TEST(ConsisteCheckResultServ, GarbageRaises) {
  RecordingDialogs dialogs;
  // In order: no value, JSON given as text instead of an object, a number, an object without "ok",
  // an "ok" that is not a boolean, and an array.
  const QVariant garbage[] = {
      QVariant(),
      QVariant(QStringLiteral("{\"ok\":true}")),
      QVariant(42),
      QVariant(QJsonObject{{QStringLiteral("resultado"), 1}}),
      QVariant(QJsonObject{{QStringLiteral("ok"), QStringLiteral("sim")}}),
      QVariant(QJsonArray{1, 2}),
  };
  for (const QVariant& result : garbage) {
    // The first matching handler wins, so the specific types have to stand before Exception;
    // otherwise an abort or a refusal would pass as the expected error.
    try {
      Consiste::CheckResultServ(result, true, 0);
      ADD_FAILURE() << "garbage returned normally: " << result.typeName();
    } catch (const EAbort&) {
      ADD_FAILURE() << "garbage must raise with a message";
    } catch (const Consiste::EResultRefused&) {
      ADD_FAILURE() << "garbage is no refusal by the server";
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().isEmpty());
    }
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
