/*
 * Builds the common window of the screens and handles its keyboard shortcuts. The constructor
 * creates the controls with the form as owner and binds the form's events to virtual handlers.
 * FormKeyDown then sorts the keys: Ctrl+S goes to the confirm button, F2 to the lookup button that
 * LookupOf finds, and Enter moves the focus.
 */
#include "hal/Frmrotgeral.h"

#include <QPainter>
#include <QPushButton>

#include "hal/Btnpesquisa.h"

TfrmRotiGeral::TfrmRotiGeral(TComponent* owner) : TForm(owner) {
  SetName(QStringLiteral("frmRotiGeral"));
  SetClientSize(655, 377);
  SetColor(clBtnFace);
  Font().SetName(QStringLiteral("MS Sans Serif"));
  Font().SetHeight(11);
  SetKeyPreview(true);

  panMenu = new TPanel(this);
  panMenu->SetName(QStringLiteral("panMenu"));
  panMenu->SetParent(this);
  // 600 + 55 gives the client width of 655, so the column already touches the right edge before it
  // is aligned.
  panMenu->SetBounds(600, 0, 55, 377);
  panMenu->SetAlign(alRight);
  panMenu->SetTabOrder(1);

  grbDadosRel = new TGroupBox(this);
  grbDadosRel->SetName(QStringLiteral("grbDadosRel"));
  grbDadosRel->SetParent(this);
  grbDadosRel->SetAlign(alClient);
  // The data area comes first in the tab order although it is created after the button column.
  grbDadosRel->SetTabOrder(0);

  panBotoes = new TPanel(this);
  panBotoes->SetName(QStringLiteral("panBotoes"));
  panBotoes->SetParent(panMenu);
  panBotoes->SetBevelOuter(bvNone);
  panBotoes->SetBounds(1, 1, 53, 99);

  // No OnClick is set here: what confirming does is left to the screen.
  sbtConfirma = new TButtonFlat(this);
  sbtConfirma->SetName(QStringLiteral("sbtConfirma"));
  sbtConfirma->SetParent(panBotoes);
  sbtConfirma->SetBounds(4, 0, 40, 22);
  sbtConfirma->SetHint(QStringLiteral("Confirmar"));
  sbtConfirma->SetShowHint(true);
  // Set before the glyph, so the 32-pixel strip is cut in two as soon as it arrives.
  sbtConfirma->SetNumGlyphs(2);
  sbtConfirma->SetGlyph(ConfirmaGlyph());

  sbtCancel = new TButtonFlat(this);
  sbtCancel->SetName(QStringLiteral("sbtCancel"));
  sbtCancel->SetParent(panBotoes);
  sbtCancel->SetBounds(4, 44, 40, 22);
  sbtCancel->SetHint(QStringLiteral("Sair"));
  sbtCancel->SetShowHint(true);
  sbtCancel->SetNumGlyphs(2);
  sbtCancel->SetGlyph(SairGlyph());
  sbtCancel->OnClick = [this](TObject* sender) { sbtCancelClick(sender); };

  panHelp = new TPanel(this);
  panHelp->SetName(QStringLiteral("panHelp"));
  panHelp->SetParent(panMenu);
  panHelp->SetBevelOuter(bvNone);
  panHelp->SetBounds(1, 102, 53, 24);

  lblCodTela = new TLabel(this);
  lblCodTela->SetName(QStringLiteral("lblCodTela"));
  lblCodTela->SetParent(panHelp);
  lblCodTela->SetAutoSize(false);
  lblCodTela->SetBounds(1, 6, 52, 13);

  msgPadrao = new TMessages(this);
  msgPadrao->SetName(QStringLiteral("msgPadrao"));

  // The lambdas call through `this`, so an override is found when the event fires. A screen that
  // assigns one of these events itself replaces the binding, and the base handler no longer runs.
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
  OnKeyDown = [this](TObject* sender, quint16& key, TShiftState shift) {
    FormKeyDown(sender, key, shift);
  };
  OnKeyPress = [this](TObject* sender, QChar& key) { FormKeyPress(sender, key); };
}

void TfrmRotiGeral::FormCreate(TObject*) {
  // Runs after the screen's constructor and so undoes any hiding or disabling done there. An
  // override has to call this version to keep that guarantee.
  sbtCancel->SetVisible(true);
  sbtCancel->SetEnabled(true);
}

void TfrmRotiGeral::FormClose(TObject*, TCloseAction&) {}

void TfrmRotiGeral::FormDestroy(TObject*) {}

void TfrmRotiGeral::FormKeyDown(TObject*, quint16& key, TShiftState shift) {
  // Masking drops any other flags in the state; the comparison then accepts Ctrl alone, so
  // Ctrl+Shift+S is not a confirm.
  const bool ctrlOnly = (shift & (ssCtrl | ssAlt | ssShift)) == TShiftState(ssCtrl);
  if (key == 'S' && ctrlOnly) {
    key = 0;
    // Click() runs OnClick even on a disabled button, so the state is tested here. The key is
    // already consumed, whether or not the click happens.
    if (sbtConfirma->Enabled() && sbtConfirma->Visible()) sbtConfirma->Click();
    return;
  }
  if (key == VK_F2 && !(shift & (ssCtrl | ssAlt | ssShift))) {
    // Without a matching lookup, F2 keeps its value and passes on to the control.
    if (TBtnPesquisa* lookup = LookupOf(ActiveControl())) {
      key = 0;
      lookup->Click();
    }
    return;
  }
  if (key != VK_RETURN || (shift & (ssCtrl | ssAlt))) return;
  TWinControl* current = ActiveControl();
  // The flat buttons are QToolButtons and do not match this cast.
  if (current && qobject_cast<QPushButton*>(current->Widget())) return;
  key = 0;
  // Enter alone passes true and moves forward; Shift+Enter passes false and moves back.
  SelectNext(current, !(shift & ssShift), true);
}

TBtnPesquisa* TfrmRotiGeral::LookupOf(TWinControl* edit) const {
  if (!edit) return nullptr;
  // Searches the components the form owns, so a lookup button with another owner is not found.
  // Unusable buttons are skipped, and the first usable match wins.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* lookup = dynamic_cast<TBtnPesquisa*>(Components(i));
    if (lookup && lookup->Associate() == edit && lookup->Enabled() && lookup->Visible())
      return lookup;
  }
  return nullptr;
}

void TfrmRotiGeral::FormKeyPress(TObject*, QChar&) {}

void TfrmRotiGeral::sbtCancelClick(TObject*) {
  Close();
}

QImage TfrmRotiGeral::ConfirmaGlyph() {
  return MakeTwoStateGlyph([](QPainter& painter) {
    painter.setPen(QPen(QColor(0, 128, 0), 3));
    painter.drawPolyline(QPolygon({{2, 8}, {6, 12}, {13, 3}}));
  });
}

QImage TfrmRotiGeral::SairGlyph() {
  return MakeTwoStateGlyph([](QPainter& painter) {
    // A door with an arrow leaving it.
    painter.setPen(QColor(0, 0, 0));
    // With its outline the door covers x 1 to 8 and y 1 to 14, leaving the bottom-left pixel (0,
    // 15) in the background colour that marks transparency.
    painter.setBrush(QColor(160, 82, 45));
    painter.drawRect(QRect(1, 1, 7, 13));
    painter.setPen(QPen(QColor(192, 0, 0), 2));
    painter.drawLine(QPoint(6, 8), QPoint(14, 8));
    painter.drawLine(QPoint(11, 5), QPoint(14, 8));
    painter.drawLine(QPoint(11, 11), QPoint(14, 8));
  });
}
