// TMessages: texts looked up by key, shown as dialogs.

#include <gtest/gtest.h>

#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "hal/Hal_msg.h"
#include "vcl/SysUtils.h"

namespace {

// Fills a TMessages with "key|text" entries chosen for their edge cases, then reads them back
// directly with Msg or through ShowMsg, which puts the text in a dialog and returns the button
// pressed. An unknown key raises in both.
class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() : messages(nullptr) {
    // The first bar ends the key, so "barra|A|B" holds the text "A|B". "Canc" is also the start of
    // "Cancela", which would expose a search by prefix.
    messages.SetMessages({
        QStringLiteral("Canc|Cancelar operação?"),
        QStringLiteral("Cancela|Outro texto"),
        QStringLiteral("dois_pontos|Não podem existir dois pontos seguidos(..)  na máscara."),
        QStringLiteral("barra|A|B"),
        QStringLiteral("vazio|"),
    });
  }
  TMessages messages;
};

TEST_F(MessagesTest, MsgReturnsTheTextStoredForTheKey) {
  EXPECT_EQ(messages.Msg(QStringLiteral("Canc")), QStringLiteral("Cancelar operação?"));
  EXPECT_EQ(messages.Msg(QStringLiteral("Cancela")), QStringLiteral("Outro texto"));
  EXPECT_EQ(messages.Msg(QStringLiteral("dois_pontos")),
            QStringLiteral("Não podem existir dois pontos seguidos(..)  na máscara."));
  EXPECT_EQ(messages.Msg(QStringLiteral("barra")), QStringLiteral("A|B"));
  // A stored empty text is a valid answer, unlike an unknown key, which raises.
  EXPECT_EQ(messages.Msg(QStringLiteral("vazio")), QString());
}

TEST_F(MessagesTest, KeysCompareExactly) {
  // Neither other case nor a shortened key matches.
  EXPECT_THROW(messages.Msg(QStringLiteral("canc")), Exception);
  EXPECT_THROW(messages.Msg(QStringLiteral("Can")), Exception);
  EXPECT_THROW(messages.Msg(QStringLiteral("")), Exception);
}

TEST_F(MessagesTest, ShowMsgShowsTheTextAndReturnsThePressedButton) {
  RecordingDialogs dialogs;
  // Answers are used up in order, one for each dialog.
  dialogs.answers = {mrYes, mrNo};
  // Expecting the literal 6 for the mrYes answer pins the constant's numeric value, not just its
  // name.
  EXPECT_EQ(messages.ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0), 6);
  EXPECT_EQ(messages.ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0), mrNo);
  ASSERT_EQ(dialogs.shown.size(), 2);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Cancelar operação?"));
  EXPECT_EQ(dialogs.shown[0].type, mtConfirmation);
  EXPECT_EQ(dialogs.shown[0].buttons, mbYes | mbNo);
}

TEST_F(MessagesTest, ShowMsgOfAnUnknownKeyRaisesWithoutADialog) {
  RecordingDialogs dialogs;
  EXPECT_THROW(messages.ShowMsg(QStringLiteral("nada"), mtError, mbOK, 0), Exception);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
