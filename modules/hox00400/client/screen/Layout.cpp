// The screen as built: the window, every control with its place, caption, hint, initial
// state, tab order, font and colour, the data bindings and the event bindings.

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/client/screen/Glyphs.h"
#include "hox00400/shared/ParametroGestaoCaptions.h"

namespace {

// The layout's font: "MS Sans Serif" at 11 pixels (8 points at 96 pixels per inch), bold
// where the caption is bold.
void SetLayoutFont(TControl* control, bool bold, int height = 11) {
  // Assign copies the whole local font into the control, so name, height, colour and style are
  // replaced together and nothing of an earlier font survives.
  TFont font;
  font.SetName(QStringLiteral("MS Sans Serif"));
  font.SetHeight(height);
  font.SetColor(clWindowText);
  font.SetStyle(bold ? TFontStyles(fsBold) : TFontStyles());
  control->Font().Assign(font);
}

// Returns the control in its own type, so a new control can be placed and stored in its member in
// one expression. The form passed to the constructor owns the control; the parent given here only
// decides where it is shown and what its coordinates are relative to.
template <class Control>
Control* Place(Control* control, TWinControl* parent, const QString& name, int left, int top,
               int width, int height) {
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

// Tab order counts among the children of one parent, so the numbers restart at 0 in each container
// and are set only once the parent is known. Labels and the lookup and flat buttons go through
// Place instead and get no number.
template <class Control>
Control* PlaceWin(Control* control, TWinControl* parent, const QString& name, int left, int top,
                  int width, int height, int tabOrder) {
  Place(control, parent, name, left, top, width, height);
  control->SetTabOrder(tabOrder);
  return control;
}

TLabel* BoldLabel(TLabel* label, const QString& caption) {
  label->SetCaption(caption);
  SetLayoutFont(label, true);
  return label;
}

// The lookup buttons keep the component's own glyph, the hand pointing at a red mark.
void SetupLookupButton(TBtnPesquisa* button, TCustomEdit* associate, const QString& title,
                       TDataSource* source) {
  // The hint setting is detached from the parent's, so the hint shows even where the parent has
  // hints off.
  button->SetHint(QStringLiteral("Pesquisar"));
  button->SetParentShowHint(false);
  button->SetShowHint(true);
  button->SetAssociate(associate);
  button->SetTitle(title);
  button->SetDataSource(source);
}

// The group boxes around these edits have a bold font, and a VCL control without a font of its own
// takes its parent's. Setting the plain font here keeps the typed values from turning bold.
TDBEdit* BoundEdit(TDBEdit* edit, TDataSource* source, const QString& field) {
  edit->SetDataSource(source);
  edit->SetDataField(field);
  SetLayoutFont(edit, false);
  return edit;
}

// S and N must stay the letters that cdsParamEmpresaBeforePost writes through Flag, because the
// post fills the field again from Checked(). No font is set, so the caption follows the bold group
// box.
TDBCheckBox* BoundCheckBox(TDBCheckBox* box, TDataSource* source, const QString& field,
                           const QString& caption) {
  box->SetCaption(caption);
  box->SetDataSource(source);
  box->SetDataField(field);
  box->SetValueChecked(QStringLiteral("S"));
  box->SetValueUnchecked(QStringLiteral("N"));
  return box;
}

}  // namespace

// Creates the screen's own controls and adjusts some that must already exist when it is called,
// such as grbDadosRel, panMenu, panBotoes and sbtConfirma. Each container is made before the
// controls placed in it.
void TfrmParametroGestao::CreateLayout() {
  SetCaption(QStringLiteral("Parâmetros Gestão de Ativos"));
  SetFormStyle(fsMDIChild);
  SetBorderStyle(bsSingle);
  // The areas must add up to this size: the strip covers 0 to 30, grbDadosRel 31 to 320 and
  // GroupBox1 321 to 371 of the 377 pixels in height. They are 599 wide, which leaves the menu
  // panel its column from 600.
  SetClientSize(655, 377);
  SetLeft(375);
  SetTop(188);
  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };

  CreateCompanyStrip();
  // Alignment goes off first, since an aligned control has its bounds set by its parent and would
  // not keep the ones given next. Only the left position is taken over as it was.
  grbDadosRel->SetAlign(alNone);
  grbDadosRel->SetBounds(grbDadosRel->Left(), 31, 599, 289);
  grbDadosRel->SetTabOrder(1);
  CreateGeneralParameters();
  CreateDepreciationMethod();
  CreateButtons();
  CreateAccounting();
  lblCodTela->SetWidth(52);
  lblCodTela->SetCaption(QStringLiteral("HOX00400"));
  // Shown last, so the window appears with its controls in place.
  SetVisible(true);
}

void TfrmParametroGestao::CreateCompanyStrip() {
  panEmpresa = PlaceWin(new TPanel(this), this, QStringLiteral("panEmpresa"), 0, 0, 599, 30, 0);
  panEmpresa->SetCaption(QString());
  panEmpresa->SetTabStop(true);
  // A container's OnExit fires when the focus goes to a control outside it, not when it moves
  // between its children. The company controls therefore need a panel of their own: leaving it is
  // what checks the code and loads the company's record.
  panEmpresa->OnExit = [this](TObject* sender) { panEmpresaExit(sender); };

  // Fixed size: AutoSize goes off before the caption and the font could size it.
  auto* companyLabel = new TLabel(this);
  companyLabel->SetAutoSize(false);
  lblEmpresa = Place(companyLabel, panEmpresa, QStringLiteral("lblEmpresa"), 6, 9, 81, 13);
  BoldLabel(lblEmpresa, QStringLiteral("Empresa"));

  medEmpresa =
      PlaceWin(new TMaskEdit(this), panEmpresa, QStringLiteral("medEmpresa"), 93, 5, 31, 21, 0);
  medEmpresa->SetColor(clInfoBk);
  medEmpresa->SetEditMask(QStringLiteral("99;0; "));
  medEmpresa->SetMaxLength(2);
  // Typing, a lookup and the rewriting of the code in vd_cdempresa all pass through this handler,
  // which blanks the company name and several parameter edits. Code that fills those must do so
  // after writing the company code.
  medEmpresa->OnChange = [this](TObject* sender) { medEmpresaChange(sender); };

  btpEmpresa =
      Place(new TBtnPesquisa(this), panEmpresa, QStringLiteral("btpEmpresa"), 128, 5, 21, 21);
  SetupLookupButton(btpEmpresa, medEmpresa, QStringLiteral("Empresa"), dtsPesqEmpresa);
  btpEmpresa->SetEmptyError(QStringLiteral("Não há empresa cadastrada."));
  btpEmpresa->SetPesqChave(true);
  btpEmpresa->OnBeforePesq = [this](TObject* sender, bool& flag) {
    btpEmpresaBeforePesq(sender, flag);
  };
  btpEmpresa->OnAfterPesq = [this](TObject* sender) { btpEmpresaAfterPesq(sender); };

  edtEmpresa =
      PlaceWin(new TEdit(this), panEmpresa, QStringLiteral("edtEmpresa"), 154, 5, 438, 21, 1);
  // Grey and disabled because the name is output only: the lookup and vd_cdempresa fill it, and
  // the user never types here.
  edtEmpresa->SetColor(clBtnFace);
  edtEmpresa->SetEnabled(false);
  edtEmpresa->SetMaxLength(40);
}

void TfrmParametroGestao::CreateGeneralParameters() {
  grbParamGerais = PlaceWin(new TGroupBox(this), grbDadosRel, QStringLiteral("grbParamGerais"), 7,
                            9, 585, 124, 0);
  grbParamGerais->SetCaption(QStringLiteral("Parâmetros Gerais"));
  SetLayoutFont(grbParamGerais, true);
  TGroupBox* group = grbParamGerais;

  // The tab numbers do not follow the positions: the mask has 3 and the minimum value 4, ahead of
  // this box with 5, although it stands above them.
  dbcUtilizaPtrBaix = PlaceWin(new TDBCheckBox(this), group, QStringLiteral("dbcUtilizaPtrBaix"), 7,
                               16, 339, 17, 5);
  BoundCheckBox(dbcUtilizaPtrBaix, dtsParamEmpresa, QStringLiteral("IDUSAPTRBAIX"),
                hox00400::kLabelUtilizaPtrBaix.toString());

  lblMascClassBem =
      Place(new TLabel(this), group, QStringLiteral("lblMascClassBem"), 7, 47, 182, 13);
  BoldLabel(lblMascClassBem, hox00400::kLabelMascaraClassBem.toString());

  // Whether the mask can be edited is decided at each company load: panEmpresaExit disables this
  // edit when the mask-in-use counter is not zero.
  dbeCDPICTBEM =
      PlaceWin(new TDBEdit(this), group, QStringLiteral("dbeCDPICTBEM"), 218, 42, 95, 21, 3);
  BoundEdit(dbeCDPICTBEM, dtsParamEmpresa, QStringLiteral("CDPICTBEM"));
  dbeCDPICTBEM->OnEnter = [this](TObject* sender) { dbeCDPICTBEMEnter(sender); };
  dbeCDPICTBEM->OnExit = [this](TObject* sender) { dbeCDPICTBEMExit(sender); };
  dbeCDPICTBEM->OnKeyPress = [this](TObject* sender, QChar& key) {
    dbeCDPICTBEMKeyPress(sender, key);
  };

  lblMaskexemplo =
      Place(new TLabel(this), group, QStringLiteral("lblMaskexemplo"), 323, 46, 87, 13);
  lblMaskexemplo->SetCaption(QStringLiteral("Ex: a.9999.999"));
  SetLayoutFont(lblMaskexemplo, true, 12);
  // Starts dimmed; the example lights up only while the mask edit has the focus, through the enter
  // and exit handlers bound above.
  lblMaskexemplo->SetEnabled(false);

  lblValorMinDepre =
      Place(new TLabel(this), group, QStringLiteral("lblValorMinDepre"), 7, 73, 180, 13);
  BoldLabel(lblValorMinDepre, hox00400::kLabelValorMinDepre.toString());

  dbeVRMINDEPBEM =
      PlaceWin(new TDBEdit(this), group, QStringLiteral("dbeVRMINDEPBEM"), 218, 68, 95, 21, 4);
  BoundEdit(dbeVRMINDEPBEM, dtsParamEmpresa, QStringLiteral("VRMINDEPBEM"));
  dbeVRMINDEPBEM->SetMaxLength(125);
  dbeVRMINDEPBEM->OnKeyPress = [this](TObject* sender, QChar& key) {
    dbeVRMINDEPBEMKeyPress(sender, key);
  };

  dbcAgrupaItem =
      PlaceWin(new TDBCheckBox(this), group, QStringLiteral("dbcAgrupaItem"), 7, 99, 339, 17, 6);
  BoundCheckBox(dbcAgrupaItem, dtsParamEmpresa, QStringLiteral("IDAGRUPAITEM"),
                hox00400::kLabelAgrupaItem.toString());

  // The supplier-type row: built, but hidden and disabled below the group's visible part.
  lblCodTipoforn =
      Place(new TLabel(this), group, QStringLiteral("lblCodTipoforn"), 6, 130, 199, 13);
  BoldLabel(lblCodTipoforn, hox00400::kLabelTipoForn.toString());
  lblCodTipoforn->SetEnabled(false);
  lblCodTipoforn->SetVisible(false);

  // Hidden but still in use: panEmpresaExit writes the record's supplier code and name into this
  // row, and confirming runs vd_cdtipoforn, so the controls must exist. The group is 124 high and
  // this edit starts at 127, so making the row visible also needs a taller group.
  dbeTipoFornec =
      PlaceWin(new TDBEdit(this), group, QStringLiteral("dbeTipoFornec"), 217, 127, 40, 21, 0);
  BoundEdit(dbeTipoFornec, dtsParamEmpresa, QStringLiteral("CDTIPOFORN"));
  dbeTipoFornec->SetEnabled(false);
  dbeTipoFornec->SetVisible(false);
  dbeTipoFornec->OnChange = [this](TObject* sender) { dbeTipoFornecChange(sender); };
  dbeTipoFornec->OnExit = [this](TObject* sender) { dbeTipoFornecExit(sender); };
  dbeTipoFornec->OnKeyPress = [this](TObject* sender, QChar& key) {
    dbeTipoFornecKeyPress(sender, key);
  };

  btpTipoForn =
      Place(new TBtnPesquisa(this), group, QStringLiteral("btpTipoForn"), 260, 127, 21, 21);
  SetupLookupButton(btpTipoForn, dbeTipoFornec, QStringLiteral("Tipo Fornecedor"), dtsTipoForn);
  btpTipoForn->SetEnabled(false);
  btpTipoForn->SetVisible(false);
  btpTipoForn->OnBeforePesq = [this](TObject* sender, bool& flag) {
    btpTipoFornBeforePesq(sender, flag);
  };
  btpTipoForn->OnAfterPesq = [this](TObject* sender) { btpTipoFornAfterPesq(sender); };

  edtNMRAZSOCFORN =
      PlaceWin(new TEdit(this), group, QStringLiteral("edtNMRAZSOCFORN"), 285, 127, 291, 21, 2);
  edtNMRAZSOCFORN->SetColor(clBtnFace);
  edtNMRAZSOCFORN->SetEnabled(false);
  edtNMRAZSOCFORN->SetVisible(false);
  edtNMRAZSOCFORN->SetMaxLength(40);
}

void TfrmParametroGestao::CreateDepreciationMethod() {
  gpbCalcDepre = PlaceWin(new TGroupBox(this), grbDadosRel, QStringLiteral("gpbCalcDepre"), 7, 136,
                          585, 144, 1);
  gpbCalcDepre->SetCaption(hox00400::kLabelCalcDepre.toString());
  SetLayoutFont(gpbCalcDepre, true);
  TGroupBox* group = gpbCalcDepre;

  // One radio per method, captioned with the method's caption.
  auto radio = [&](const QString& name, int top, int width, int tabOrder, QStringView code) {
    auto* button = PlaceWin(new TRadioButton(this), group, name, 11, top, width, 17, tabOrder);
    button->SetCaption(hox00400::MethodCaption(code));
    return button;
  };
  // The code given here only picks the caption. The same pairing of radio and code is repeated in
  // MethodRadio, in the click handlers and in cdsParamEmpresaBeforePost, and all must agree, or a
  // record would show one method and be saved with another.
  rdbDepreIntegMes = radio(QStringLiteral("rdbDepreIntegMes"), 24, 471, 0, u"1");
  rdbDeprProporMes = radio(QStringLiteral("rdbDeprProporMes"), 46, 471, 1, u"2");
  rdbAvaliaAquisiMesInici = radio(QStringLiteral("rdbAvaliaAquisiMesInici"), 68, 471, 2, u"3");

  // The day belongs to method "3" alone, so label and edit start disabled to match the initial
  // method "1". The click handler of rdbAvaliaAquisiMesInici enables them, and PlainMethodChosen
  // turns them off again for the other three.
  lblNRDIAAQUIBEM =
      Place(new TLabel(this), group, QStringLiteral("lblNRDIAAQUIBEM"), 56, 94, 283, 13);
  lblNRDIAAQUIBEM->SetCaption(hox00400::kLabelDiaAquisicao.toString());
  lblNRDIAAQUIBEM->SetColor(clBtnFace);
  lblNRDIAAQUIBEM->SetEnabled(false);

  dbeNRDIAAQUIBEM =
      PlaceWin(new TDBEdit(this), group, QStringLiteral("dbeNRDIAAQUIBEM"), 347, 89, 34, 21, 3);
  BoundEdit(dbeNRDIAAQUIBEM, dtsParamEmpresa, QStringLiteral("NRDIAAQUIBEM"));
  dbeNRDIAAQUIBEM->SetColor(clBtnFace);
  dbeNRDIAAQUIBEM->SetEnabled(false);
  dbeNRDIAAQUIBEM->OnKeyPress = [this](TObject* sender, QChar& key) {
    dbeNRDIAAQUIBEMKeyPress(sender, key);
  };

  rdbDepMesSeg = radio(QStringLiteral("rdbDepMesSeg"), 118, 286, 4, u"4");

  // Checked before the click handlers are bound: the built screen starts on method "1"
  // without running any handler.
  rdbDepreIntegMes->SetChecked(true);
  // From here on, checking a radio from code runs its handler as well. When a record with method
  // "2" is loaded, the handler calls ApplyMethodChange with "2", which equals the record's code,
  // so no edit starts.
  rdbDepreIntegMes->OnClick = [this](TObject* sender) { rdbDepreIntegMesClick(sender); };
  rdbDeprProporMes->OnClick = [this](TObject* sender) { rdbDeprProporMesClick(sender); };
  rdbAvaliaAquisiMesInici->OnClick = [this](TObject* sender) {
    rdbAvaliaAquisiMesIniciClick(sender);
  };
  rdbAvaliaAquisiMesInici->OnExit = [this](TObject* sender) {
    rdbAvaliaAquisiMesIniciExit(sender);
  };
  rdbDepMesSeg->OnClick = [this](TObject* sender) { rdbDepMesSegClick(sender); };
}

void TfrmParametroGestao::CreateButtons() {
  panMenu->SetLeft(600);
  panMenu->SetHeight(377);
  panMenu->SetTabOrder(2);
  panBotoes->SetTop(3);
  panBotoes->SetHeight(99);
  sbtConfirma->SetTop(0);
  sbtConfirma->SetHeight(22);
  // Disabled until dtsParamEmpresaStateChange finds changes pending; it switches this button and
  // sbtCancela together.
  sbtConfirma->SetEnabled(false);
  sbtConfirma->OnClick = [this](TObject* sender) { sbtConfirmaClick(sender); };

  // Not to be confused with sbtCancel, which is only moved below: this button discards the pending
  // changes. It sits directly under sbtConfirma, which ends at 22.
  sbtCancela = Place(new TButtonFlat(this), panBotoes, QStringLiteral("sbtCancela"), 4, 22, 40, 21);
  sbtCancela->SetHint(QStringLiteral("Cancelar"));
  sbtCancela->SetShowHint(true);
  sbtCancela->SetParentShowHint(false);
  sbtCancela->SetEnabled(false);
  sbtCancela->SetFlat(true);
  sbtCancela->SetGlyph(Glyphs::Cancel());
  // The glyph holds the normal and the disabled image side by side; the count makes the button
  // draw one half at a time instead of the whole strip.
  sbtCancela->SetNumGlyphs(2);
  sbtCancela->OnClick = [this](TObject* sender) { sbtCancelaClick(sender); };

  sbtCancel->SetTop(64);
  // Clears the button panel, which ends at 3 + 99 = 102.
  panHelp->SetTop(105);
}

void TfrmParametroGestao::CreateAccounting() {
  GroupBox1 = PlaceWin(new TGroupBox(this), this, QStringLiteral("GroupBox1"), 0, 321, 599, 50, 3);
  GroupBox1->SetCaption(QStringLiteral("Contábeis"));
  SetLayoutFont(GroupBox1, true);
  // A plain check box, so its value is carried by hand: ShowContabeisFromRecord brings it in and
  // cdsParamEmpresaBeforePost writes it out at every post. Any new way of loading a record must
  // call the former, or the previous company's choice would be saved into it.
  chkContabeis =
      PlaceWin(new TCheckBox(this), GroupBox1, QStringLiteral("chkContabeis"), 9, 21, 425, 17, 0);
  chkContabeis->SetCaption(hox00400::kLabelContabeis.toString());
  chkContabeis->OnClick = [this](TObject* sender) { chkContabeisClick(sender); };
}
