// The keyboard reaches everything: Ctrl+S confirms, F2 opens the lookup of the edit; the
// standard editing keys work in every edit; pasted and dropped text obeys the key filters.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include "ScreenTest.h"

namespace {

// Drives the screen with key presses, context-menu events and drag events, then checks the edit's
// text, the dataset state and the calls the server logged. Load02 starts a test from a known
// record in dsBrowse, so an edit found later was caused by the input under test. LineOf reaches
// the Qt widget beneath a control, where selection and text can be read directly. The paste test
// crosses a list of samples with four ways of inserting text and reopens the screen for each pair,
// so no pending change reaches the next one.
class KeyboardAndPasteTest : public ScreenTest {
 public:
  // Company 02: method "3" (the day edit is enabled), mask "a.99.999" free, minimum 1000.
  void Load02() {
    LoadCompany(QStringLiteral("02"));
    ASSERT_TRUE(screen->dbeNRDIAAQUIBEM->Enabled());
    ASSERT_EQ(State(), dsBrowse);
  }
  // Gives nullptr for a control whose widget is not a QLineEdit; callers use the result unchecked,
  // so pass only edits built on one.
  static QLineEdit* LineOf(TWinControl* edit) { return qobject_cast<QLineEdit*>(edit->Widget()); }
};

TEST_F(KeyboardAndPasteTest, CtrlSConfirmsAsAClickDoesAndOnlyWhileConfirmIsEnabled) {
  Load02();
  // Loading a company calls the server too, so the log is emptied before the test expects it to
  // stay empty.
  host.server.ClearCalls();
  screen->dbeVRMINDEPBEM->SetFocus();
  Key(Qt::Key_S, Qt::ControlModifier);  // nothing to confirm
  EXPECT_TRUE(host.server.Calls().isEmpty());
  EXPECT_TRUE(host.dialogs.shown.isEmpty());

  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("777"));
  Key(Qt::Key_S, Qt::ControlModifier);
  // Company 02 has no supplier type to check, so the save is the only call.
  EXPECT_EQ(host.server.CalledMethods(), QStringList{"SetParamEmpresa"});
  EXPECT_DOUBLE_EQ(Stored("02", "VRMINDEPBEM").toDouble(), 777);
  EXPECT_EQ(host.services.cacheRefreshes.size(), 1);
  EXPECT_FALSE(Editing());
  EXPECT_TRUE(StripUnlocked());
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("777"));  // no "s" typed
}

TEST_F(KeyboardAndPasteTest, F2OpensTheLookupOfTheEditItServes) {
  screen->medEmpresa->SetFocus();
  // Armed before the key is sent, because the modal lookup has to be driven while it is open.
  ModalScript pick([](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>("edtFiltro");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "Distribuidora");
    QTest::keyClick(filter, Qt::Key_Return);
  });
  Key(Qt::Key_F2);
  ASSERT_TRUE(pick.Ran());
  QApplication::processEvents();
  EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("03"));

  // An edit that no lookup serves: nothing.
  host.Close();
  screen = host.Open();
  ASSERT_NE(screen, nullptr);
  LoadCompany(QStringLiteral("02"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("5"));
  // An empty script does nothing to a dialog; it only tells through Ran() whether one came up.
  ModalScript none([](QDialog*) {});
  Key(Qt::Key_F2);
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(none.Ran());
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("5"));
}

TEST_F(KeyboardAndPasteTest, TheEditingKeysWorkInEveryEdit) {
  Load02();
  QClipboard* clipboard = QApplication::clipboard();
  for (TWinControl* edit : std::initializer_list<TWinControl*>{
           screen->dbeCDPICTBEM, screen->dbeVRMINDEPBEM, screen->dbeNRDIAAQUIBEM}) {
    SCOPED_TRACE(edit->Name().toStdString());
    edit->SetFocus();
    const QString before = LineOf(edit)->text();
    // With an empty text, the select, copy and undo checks below would pass without proving
    // anything.
    ASSERT_FALSE(before.isEmpty());
    Key(Qt::Key_End);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(LineOf(edit)->selectedText(), before);
    // Otherwise the text copied or cut in the previous round could pass for this copy.
    clipboard->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), before);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(LineOf(edit)->text(), QString());
    EXPECT_TRUE(Editing());  // cutting is a change like typing
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(LineOf(edit)->text(), before);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(LineOf(edit)->text(), before);
  }
  // The code edit pastes too (the strip is free again after Cancel).
  Cancel(mrYes);
  clipboard->setText(QStringLiteral("03"));
  screen->medEmpresa->SetFocus();
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("03"));
}

// The routes by which text enters an edit without being typed character by character.
enum class PasteWay { CtrlV, ShiftInsert, Menu, Drop };

TEST_F(KeyboardAndPasteTest, PastedTextIsFilteredAsTypedTextIs) {
  // Characters the edit's filter refuses are dropped and the rest goes in: "x-1.5e9" loses x, -
  // and e and leaves "1.59". The day edit stops at two characters, so "2345" gives "23"; the code
  // edit pads, so "a3x" gives "3 ".
  const struct {
    const char* edit;
    const char* pasted;
    const char* shown;  // nullptr: nothing changes
  } cases[] = {
      {"dbeCDPICTBEM", "a9x", "a9"},       {"dbeCDPICTBEM", "A.99", "a.99"},
      {"dbeCDPICTBEM", "bcd,8", nullptr},  {"dbeVRMINDEPBEM", "x-1.5e9", "1.59"},
      {"dbeVRMINDEPBEM", "+12,5", "12,5"}, {"dbeVRMINDEPBEM", "-e+", nullptr},
      {"dbeNRDIAAQUIBEM", "1a2", "12"},    {"dbeNRDIAAQUIBEM", "2345", "23"},
      {"dbeNRDIAAQUIBEM", "xy", nullptr},  {"medEmpresa", "a3x", "3 "},
      {"medEmpresa", "zz", nullptr},
  };
  const struct {
    const char* name;
    PasteWay way;
  } ways[] = {{"Ctrl+V", PasteWay::CtrlV},
              {"Shift+Insert", PasteWay::ShiftInsert},
              {"menu", PasteWay::Menu},
              {"drop", PasteWay::Drop}};
  for (const auto& way : ways) {
    for (const auto& each : cases) {
      SCOPED_TRACE(std::string(way.name) + " " + each.edit + " " + each.pasted);
      host.Close();
      screen = host.Open();
      ASSERT_NE(screen, nullptr);
      Load02();
      auto* edit = dynamic_cast<TCustomEdit*>(screen->FindComponent(each.edit));
      ASSERT_NE(edit, nullptr);
      edit->SetFocus();
      QLineEdit* line = LineOf(edit);
      // With the whole text selected, a paste replaces it, so the expected text holds nothing of
      // the loaded value.
      line->selectAll();
      const QString before = edit->Text();
      const QString pasted = QString::fromUtf8(each.pasted);
      QApplication::clipboard()->setText(pasted);
      switch (way.way) {
        case PasteWay::CtrlV:
          Key(Qt::Key_V, Qt::ControlModifier);
          break;
        case PasteWay::ShiftInsert:
          Key(Qt::Key_Insert, Qt::ShiftModifier);
          break;
        case PasteWay::Menu: {
          QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, line->rect().center(),
                                      line->mapToGlobal(line->rect().center()));
          QApplication::sendEvent(line, &menuEvent);
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          ASSERT_NE(menu, nullptr);
          // Found by object name, so the wording of the menu does not matter.
          auto* paste = menu->findChild<QAction*>("edit-paste");
          ASSERT_NE(paste, nullptr);
          paste->trigger();
          menu->close();
          break;
        }
        case PasteWay::Drop: {
          // The drop goes into the edit the user has emptied.
          Key(Qt::Key_A, Qt::ControlModifier);
          // This deletion already counts as a change, which is why a refused drop is not checked
          // for dsBrowse below.
          Key(Qt::Key_Delete);
          QMimeData data;
          data.setText(pasted);
          // Enter, move and drop are sent in the order of a real drag, all carrying the same data.
          QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
          QApplication::sendEvent(line, &enter);
          QDragMoveEvent move(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(line, &move);
          QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(line, &drop);
          break;
        }
      }
      if (each.shown) {
        EXPECT_EQ(edit->Text(), QString::fromUtf8(each.shown));
        // The code edit picks the company and is no field of the record, so no edit is expected
        // from it.
        if (edit != screen->medEmpresa) {
          EXPECT_TRUE(Editing());
        }
      } else if (way.way != PasteWay::Drop) {
        EXPECT_EQ(edit->Text(), before);
        EXPECT_EQ(State(), dsBrowse);  // nothing left: no edit started either
      } else {
        // Trimmed because the code edit may show blanks where it has no digits.
        EXPECT_EQ(edit->Text().trimmed(), QString());
      }
    }
  }
}

}  // namespace
