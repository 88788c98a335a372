#pragma once
// TfrmRotiGeral: the base of the application's screens. It supplies the data area, the
// button column at the right with Confirm and the always-available "Sair" button, the screen
// code label and the message table, and binds the form's events to virtual handlers that a
// screen overrides:
//   create -> FormCreate, close -> FormClose, destroy -> FormDestroy,
//   key down -> FormKeyDown, key press -> FormKeyPress.
// Key preview is on, so the two key handlers see every key typed in any control of the
// screen before the control does.
//
// Layout (client area 655 x 377 until the screen sets its own): grbDadosRel fills the area
// left of panMenu (Align alClient); panMenu is the 55-pixel column at the right (alRight)
// holding panBotoes (sbtConfirma at the top, sbtCancel below it) and panHelp (lblCodTela, the
// screen code). Window font "MS Sans Serif" 8 points, colour clBtnFace. The window opens
// where its Left and Top place it.
//
// A screen builds its own controls in its constructor, after this one has run, with the
// screen as owner and parent (or one of these containers as parent); the handlers run once
// the screen's constructor has finished, so the overrides are the ones called.

#include <QImage>

#include "hal/Buttonflat.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "hal/HalExport.h"
#include "hal/Hal_msg.h"
#include "vcl/StdCtrls.h"

class TBtnPesquisa;

class HAL_EXPORT TfrmRotiGeral : public TForm {
 public:
  explicit TfrmRotiGeral(TComponent* owner);

  TLabel* lblCodTela;
  TGroupBox* grbDadosRel;
  TPanel* panMenu;
  TPanel* panBotoes;
  TButtonFlat* sbtConfirma;
  TButtonFlat* sbtCancel;
  TPanel* panHelp;
  TMessages* msgPadrao;

  // Makes sure the user can always leave the screen: sbtCancel enabled and visible.
  virtual void FormCreate(TObject* sender);
  // Does nothing; the action stays as the form's default.
  virtual void FormClose(TObject* sender, TCloseAction& action);
  // Does nothing.
  virtual void FormDestroy(TObject* sender);
  // Enter (without Ctrl or Alt) moves the focus to the next control in tab order, as Tab
  // does (Shift+Enter to the previous one), and is consumed (key set to 0); on a push button
  // Enter is left to the button. The flat buttons keep out of the tab order, so keys reach
  // them: Ctrl+S clicks sbtConfirma while it is enabled, and F2 in an edit that a lookup
  // button serves opens that lookup; both are consumed. Every other key passes unchanged.
  virtual void FormKeyDown(TObject* sender, quint16& key, TShiftState shift);
  // Does nothing.
  virtual void FormKeyPress(TObject* sender, QChar& key);

  // sbtCancel's click: closes the screen.
  void sbtCancelClick(TObject* sender);

  // The enabled, visible lookup button that serves the edit, or nullptr.
  TBtnPesquisa* LookupOf(TWinControl* edit) const;

  // The glyphs of the two base buttons.
  static QImage ConfirmaGlyph();
  static QImage SairGlyph();
};
