// The screen as it opens: every control's place, caption, state, colour and font, the Tab
// order, and the message table.

#include <QFontMetrics>

#include "ScreenTest.h"

namespace {

// Compares the newly opened screen with tables of expected values, looking controls up by name and
// reading both the control's property and the Qt widget behind it, so a value that is stored but
// not applied shows up. Negative markers in the control table stand for values that are skipped or
// checked in another way, which works because no real size or tab order there is negative. The
// first tests need no company, and one of them asserts that nothing was fetched on opening. The
// two Tab tests at the end load one, because the record decides which controls can take the focus.
constexpr int kBase = -1;  // the base screen's value: not examined
constexpr int kNone = -2;  // no tab order (labels, flat buttons)
constexpr int kText = -3;  // a label that sizes itself to its caption (AutoSize)

// One row per control. Geometry is in pixels; left, top, width and height can each be left out
// with a marker, so a control may have only part of its place examined. The enabled flag is the
// control's own, whatever its parent's state.
struct ControlCase {
  const char* name;
  int left, top, width, height;
  const char* caption;  // nullptr: not examined
  bool enabled;
  bool visible;
  TColor color;  // 0: not examined
  int bold;      // 1 bold, 0 regular, -1 not examined
  int tabOrder;
};

// As 0 means "not examined", a control whose expected colour has the value 0 cannot be checked
// through this table.
const TColor kAny = 0;

// Positions are in the parent's client area.
const ControlCase kControls[] = {
    {"panEmpresa", 0, 0, 599, 30, "", true, true, kAny, -1, 0},
    {"lblEmpresa", 6, 9, 81, 13, "Empresa", true, true, kAny, 1, kNone},
    {"medEmpresa", 93, 5, 31, 21, nullptr, true, true, clInfoBk, 0, 0},
    {"btpEmpresa", 128, 5, 21, 21, nullptr, true, true, kAny, -1, kNone},
    {"edtEmpresa", 154, 5, 438, 21, nullptr, false, true, clBtnFace, 0, 1},
    {"grbDadosRel", kBase, 31, 599, 289, nullptr, true, true, kAny, -1, 1},
    {"panMenu", 600, kBase, kBase, 377, nullptr, true, true, kAny, -1, 2},
    {"GroupBox1", 0, 321, 599, 50, "Contábeis", true, true, kAny, 1, 3},
    {"lblCodTela", kBase, kBase, 52, kBase, "HOX00400", true, true, kAny, -1, kNone},
    {"grbParamGerais", 7, 9, 585, 124, "Parâmetros Gerais", true, true, kAny, 1, 0},
    {"gpbCalcDepre", 7, 136, 585, 144, "Cálculo da Depreciação", true, true, kAny, 1, 1},
    {"dbcUtilizaPtrBaix", 7, 16, 339, 17, "Reutilizar código de Patrimônio de Ativos já baixados",
     true, true, kAny, 1, 5},
    {"lblMascClassBem", 7, 47, kText, kText, "Máscara - Classificação do Bem", true, true, kAny, 1,
     kNone},
    {"dbeCDPICTBEM", 218, 42, 95, 21, nullptr, true, true, kAny, 0, 3},
    {"lblMaskexemplo", 323, 46, kText, kText, "Ex: a.9999.999", false, true, kAny, 1, kNone},
    {"lblValorMinDepre", 7, 73, kText, kText, "Valor Mínimo para Depreciação", true, true, kAny, 1,
     kNone},
    {"dbeVRMINDEPBEM", 218, 68, 95, 21, nullptr, true, true, kAny, 0, 4},
    {"dbcAgrupaItem", 7, 99, 339, 17, "Agrupar a quantidade de itens em um único bem", true, true,
     kAny, 1, 6},
    {"lblCodTipoforn", 6, 130, kText, kText, "Tipo de Fornecedor de Seguradora", false, false, kAny,
     1, kNone},
    {"dbeTipoFornec", 217, 127, 40, 21, nullptr, false, false, kAny, 0, 0},
    {"btpTipoForn", 260, 127, 21, 21, nullptr, false, false, kAny, -1, kNone},
    {"edtNMRAZSOCFORN", 285, 127, 291, 21, nullptr, false, false, clBtnFace, 1, 2},
    {"rdbDepreIntegMes", 11, 24, 471, 17, "Deprecia  integral no mesmo mês de aquisição", true,
     true, kAny, 1, 0},
    {"rdbDeprProporMes", 11, 46, 471, 17, "Deprecia  proporcional no mesmo mês de aquisição", true,
     true, kAny, 1, 1},
    {"rdbAvaliaAquisiMesInici", 11, 68, 471, 17,
     "Avalia o dia da aquisição para determinar o mês de início da depreciação", true, true, kAny,
     1, 2},
    {"lblNRDIAAQUIBEM", 56, 94, kText, kText, "Até o dia X, deprecia no mesmo mês da aquisição",
     false, true, clBtnFace, 1, kNone},
    {"dbeNRDIAAQUIBEM", 347, 89, 34, 21, nullptr, false, true, clBtnFace, 0, 3},
    {"rdbDepMesSeg", 11, 118, 286, 17, "Deprecia integral no mês seguinte a aquisição", true, true,
     kAny, 1, 4},
    {"chkContabeis", 9, 21, 425, 17,
     "Consolida valores das depreciações por Filial no Fechamento Contábil", true, true, kAny, 1,
     0},
    {"panBotoes", kBase, 3, kBase, 99, nullptr, true, true, kAny, -1, kBase},
    {"sbtConfirma", kBase, 0, kBase, 22, nullptr, false, true, kAny, -1, kNone},
    {"sbtCancela", 4, 22, 40, 21, nullptr, false, true, kAny, -1, kNone},
    {"sbtCancel", kBase, 64, kBase, kBase, nullptr, true, true, kAny, -1, kNone},
    {"panHelp", kBase, 105, kBase, kBase, nullptr, true, true, kAny, -1, kBase},
};

class InitialStateTest : public ScreenTest {};

// Walks the table and names each control in the trace, so a failed comparison tells which row it
// came from. Most mismatches let the loop go on to the remaining controls; only a missing or
// wrongly typed one stops it.
TEST_F(InitialStateTest, EveryControlAsBuilt) {
  for (const ControlCase& expected : kControls) {
    SCOPED_TRACE(expected.name);
    // The cast gives null both for an unknown name and for a component that is not a visual
    // control. The assertion must follow at once, since everything below uses the pointer.
    auto* control =
        dynamic_cast<TControl*>(screen->FindComponent(QString::fromUtf8(expected.name)));
    ASSERT_NE(control, nullptr);
    QWidget* widget = control->Widget();
    if (expected.left != kBase) {
      EXPECT_EQ(control->Left(), expected.left);
    }
    if (expected.top != kBase) {
      EXPECT_EQ(control->Top(), expected.top);
    }
    // Rows with this marker have it for width and height alike, so one test covers both. Only a
    // lower limit is checked, because the exact size depends on the font the machine draws with.
    if (expected.width == kText) {
      // Sized to its caption: the whole text shows.
      const QFontMetrics metrics(widget->font());
      EXPECT_GE(widget->width(), metrics.horizontalAdvance(control->Caption()));
      EXPECT_GE(widget->height(), metrics.height());
    }
    // Leaves out both kBase and kText, as they are negative. For panEmpresa the 599 must be found
    // on the control and again on its widget.
    if (expected.width >= 0) {
      EXPECT_EQ(control->Width(), expected.width);
      EXPECT_EQ(widget->width(), expected.width);
    }
    if (expected.height >= 0) {
      EXPECT_EQ(control->Height(), expected.height);
      EXPECT_EQ(widget->height(), expected.height);
    }
    // Tests the pointer, not the text: the empty caption of panEmpresa is still compared, and only
    // nullptr skips the check.
    if (expected.caption) {
      EXPECT_EQ(control->Caption(), QString::fromUtf8(expected.caption));
    }
    EXPECT_EQ(control->Enabled(), expected.enabled);
    // Qt's isEnabled() is the effective state, false as soon as a parent is disabled, while
    // Enabled() is the control's own flag. The parent's state is therefore combined with the
    // expected one.
    EXPECT_EQ(widget->isEnabled(), expected.enabled && control->Parent()->Widget()->isEnabled());
    EXPECT_EQ(control->Visible(), expected.visible);
    // isVisible() is true only when all the ancestors are shown too, so these rows also need the
    // screen itself to be on display.
    EXPECT_EQ(widget->isVisible(), expected.visible);
    if (expected.color != kAny) {
      EXPECT_EQ(control->Color(), expected.color);
    }
    if (expected.bold >= 0) {
      EXPECT_EQ(widget->font().bold(), expected.bold == 1);
    }
    auto* winControl = dynamic_cast<TWinControl*>(control);
    // Tab orders count within one parent, so panEmpresa and the medEmpresa inside it can both have
    // 0. kBase fits neither branch and is skipped. With kNone, a control that is not a TWinControl
    // passes unchecked, and any other must not be a Tab stop.
    if (expected.tabOrder >= 0) {
      ASSERT_NE(winControl, nullptr);
      EXPECT_EQ(winControl->TabOrder(), expected.tabOrder);
    } else if (expected.tabOrder == kNone && winControl) {
      EXPECT_FALSE(winControl->TabStop());
    }
  }
}

// Checks the window and the choices it offers before any company is loaded; the values here are
// the screen's own defaults, not those of a record.
TEST_F(InitialStateTest, WindowAndStartingChoices) {
  EXPECT_EQ(screen->Caption(), QStringLiteral("Parâmetros Gestão de Ativos"));
  EXPECT_EQ(screen->FormStyle(), fsMDIChild);
  EXPECT_EQ(screen->BorderStyle(), bsSingle);
  EXPECT_EQ(screen->ClientWidth(), 655);
  EXPECT_EQ(screen->ClientHeight(), 377);
  EXPECT_EQ(screen->Left(), 375);
  EXPECT_EQ(screen->Top(), 188);

  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepreIntegMes"));
  EXPECT_FALSE(screen->chkContabeis->Checked());
  // The strip is itself a Tab stop, which is why panEmpresa appears ahead of medEmpresa in the Tab
  // sequences further down.
  EXPECT_TRUE(screen->panEmpresa->TabStop());
  // The mask's parts are separated by semicolons: two optional digits, literals not kept in the
  // text, and a space as the blank character. The maximum length of 2 agrees with it.
  EXPECT_EQ(screen->medEmpresa->EditMask(), QStringLiteral("99;0; "));
  EXPECT_EQ(screen->medEmpresa->MaxLength(), 2);
  EXPECT_EQ(screen->edtEmpresa->MaxLength(), 40);
  EXPECT_EQ(screen->dbeVRMINDEPBEM->MaxLength(), 125);
  EXPECT_EQ(screen->lblMaskexemplo->Widget()->font().pixelSize(), 12);
  EXPECT_EQ(screen->lblEmpresa->Widget()->font().pixelSize(), 11);
  EXPECT_EQ(screen->btpEmpresa->Hint(), QStringLiteral("Pesquisar"));
  EXPECT_EQ(screen->btpTipoForn->Hint(), QStringLiteral("Pesquisar"));
  EXPECT_EQ(screen->sbtCancela->Hint(), QStringLiteral("Cancelar"));
  EXPECT_TRUE(screen->sbtCancela->ShowHint());
  EXPECT_EQ(screen->btpEmpresa->Title(), QStringLiteral("Empresa"));
  EXPECT_EQ(screen->btpEmpresa->EmptyError(), QStringLiteral("Não há empresa cadastrada."));
  EXPECT_TRUE(screen->btpEmpresa->PesqChave());
  EXPECT_EQ(screen->btpTipoForn->Title(), QStringLiteral("Tipo Fornecedor"));

  // The record set is open and empty, in browse state; nothing was fetched yet.
  EXPECT_EQ(State(), dsBrowse);
  EXPECT_TRUE(screen->cdsParamEmpresa->IsEmpty());
  EXPECT_TRUE(host.server.Calls().isEmpty());
  // The first activation puts the focus on the company code, not on the strip.
  EXPECT_EQ(FocusedName(), QStringLiteral("medEmpresa"));
  EXPECT_TRUE(StripUnlocked());
}

TEST_F(InitialStateTest, CancelGlyphIsTwoStateWithSixteenColours) {
  const QImage glyph = screen->sbtCancela->Glyph();
  // Two 16 by 16 images side by side: the normal one in columns 0 to 15, the disabled one in
  // columns 16 to 31.
  EXPECT_EQ(glyph.size(), QSize(32, 16));
  EXPECT_EQ(screen->sbtCancela->NumGlyphs(), 2);
  EXPECT_LE(glyph.colorCount(), 16);
  // The bottom left pixel gives the transparent colour, here olive.
  EXPECT_EQ(glyph.pixelColor(0, 15), QColor(128, 128, 0));
  // The normal image shows red; the disabled one only greys (and the olive background).
  bool redOnLeft = false;
  // Starts false and is set by a single coloured pixel in the right half, so the whole half has to
  // be scanned before it can be trusted.
  bool colourOnRight = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const QColor pixel = glyph.pixelColor(x, y);
      // The background must be skipped first: olive has red and green 128 but blue 0, so it would
      // count as a colour in the right half.
      if (pixel == QColor(128, 128, 0)) continue;
      // The limits accept shades near pure red, such as (255, 0, 0). A pixel is grey when its
      // three parts are equal, which the next test uses for the right half.
      if (x < 16 && pixel.red() > 200 && pixel.green() < 60) redOnLeft = true;
      if (x >= 16 && !(pixel.red() == pixel.green() && pixel.green() == pixel.blue()))
        colourOnRight = true;
    }
  EXPECT_TRUE(redOnLeft);
  EXPECT_FALSE(colourOnRight);
}

// Looks each text up by its key, spelled as in the table, where some keys are in capitals, some in
// lower case and some mixed.
TEST_F(InitialStateTest, MessageTableResolvesEveryKey) {
  const struct {
    const char* key;
    const char* text;
  } entries[] = {
      {"cdempresa_inf", "Empresa deve ser informada."},
      {"cdempresa_n_cad", "Empresa não cadastrada."},
      {"Carg_Serv", "Carregando dados do servidor..."},
      {"CDTIPOFORN_N_CAD", "Tipo de fornecedor não cadastrado."},
      {"NRDIAAQUIBEM_INVALIDO", "Número do dia inválido. Deve ser entre 01 e 31."},
      {"end_nove", "O último nível deve possuir apenas a máscara numérica. 9."},
      {"dois_pontos", "Não podem existir dois pontos seguidos(..)  na máscara."},
      {"begin_ponto", "O primeiro nível não pode começar com ponto."},
      {"Canc", "Cancelar operação?"},
  };
  // Both sides are converted from UTF-8, since the texts hold accented letters.
  for (const auto& entry : entries)
    EXPECT_EQ(screen->msgPadrao->Msg(QString::fromUtf8(entry.key)), QString::fromUtf8(entry.text))
        << entry.key;
}

// Compares the raw entries rather than single lookups, so an added, missing or moved message fails
// here even if every known key still resolves. Placeholders such as %1 are stored unfilled.
TEST_F(InitialStateTest, MessageTableHoldsItsEntriesInOrderAsKeyBarText) {
  // The nine texts of the screen's handlers first, in their order, then the ones that the
  // screen's recovery, rights, close question and conflict list add.
  const QStringList expected = {
      "cdempresa_inf|Empresa deve ser informada.",
      "cdempresa_n_cad|Empresa não cadastrada.",
      "Carg_Serv|Carregando dados do servidor...",
      "CDTIPOFORN_N_CAD|Tipo de fornecedor não cadastrado.",
      "NRDIAAQUIBEM_INVALIDO|Número do dia inválido. Deve ser entre 01 e 31.",
      "end_nove|O último nível deve possuir apenas a máscara numérica. 9.",
      "dois_pontos|Não podem existir dois pontos seguidos(..)  na máscara.",
      "begin_ponto|O primeiro nível não pode começar com ponto.",
      "Canc|Cancelar operação?",
      "alterado_outro|O registro de parâmetros da empresa %1 foi alterado por outro usuário. "
      "Deseja carregar os dados atuais? As alterações não gravadas serão descartadas.",
      "campos_alterados|Campos alterados pelo outro usuário (valor carregado → valor gravado "
      "agora):",
      "cache_n_atualizado|Não foi possível atualizar o cache local: %1",
      "somente_consulta|Somente consulta: você não tem permissão para alterar os parâmetros "
      "desta empresa.",
      "vazio|(vazio)",
      "sim|Sim",
      "nao|Não",
      "alteracoes_pendentes|Existem alterações não gravadas. Deseja gravá-las antes de fechar?",
  };
  EXPECT_EQ(screen->msgPadrao->Messages(), expected);
  EXPECT_EQ(screen->msgPadrao->Messages().size(), 17);
  // With exactly one bar per entry, the split between key and text is unambiguous; a new message
  // must not contain a bar of its own.
  for (const QString& entry : screen->msgPadrao->Messages())
    EXPECT_EQ(entry.count(QLatin1Char('|')), 1) << entry.toStdString();
}

TEST_F(InitialStateTest, LookupButtonsShowOneTwoStateGlyphOf32By16With32BitsPerPixel) {
  // The first pass compares btpEmpresa's glyph with itself; the second is the one that shows both
  // buttons have equal images.
  for (TBtnPesquisa* lookup : {screen->btpEmpresa, screen->btpTipoForn}) {
    SCOPED_TRACE(lookup->Name().toStdString());
    const QImage glyph = lookup->Glyph();
    EXPECT_EQ(glyph.size(), QSize(32, 16));
    EXPECT_EQ(glyph.depth(), 32);
    EXPECT_EQ(lookup->NumGlyphs(), 2);
    EXPECT_EQ(glyph.pixelColor(0, 15), QColor(128, 128, 0));  // drawn transparent
    EXPECT_EQ(glyph, screen->btpEmpresa->Glyph());            // the same bitmap
  }
}

// Checks the font twice, as the control's own Font and as the QFont its widget draws with. The
// typeface name is compared only on the control; the widget is held to weight and size.
TEST_F(InitialStateTest, ControlsWearTheirTypeface) {
  const struct {
    const char* name;
    int height;  // pixels
    bool bold;
  } faces[] = {
      {"lblEmpresa", 11, true},       {"grbParamGerais", 11, true},
      {"gpbCalcDepre", 11, true},     {"GroupBox1", 11, true},
      {"lblMascClassBem", 11, true},  {"lblValorMinDepre", 11, true},
      {"lblCodTipoforn", 11, true},   {"lblMaskexemplo", 12, true},
      {"dbeCDPICTBEM", 11, false},    {"dbeVRMINDEPBEM", 11, false},
      {"dbeTipoFornec", 11, false},   {"dbeNRDIAAQUIBEM", 11, false},
      {"rdbDepreIntegMes", 11, true}, {"rdbDepMesSeg", 11, true},
      {"lblNRDIAAQUIBEM", 11, true},  {"dbcUtilizaPtrBaix", 11, true},
      {"dbcAgrupaItem", 11, true},    {"edtNMRAZSOCFORN", 11, true},
      {"chkContabeis", 11, true},     {"medEmpresa", 11, false},
      {"edtEmpresa", 11, false},
  };
  for (const auto& face : faces) {
    SCOPED_TRACE(face.name);
    auto* control = dynamic_cast<TControl*>(screen->FindComponent(QString::fromUtf8(face.name)));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Font().Name(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(control->Font().Height(), face.height);
    EXPECT_EQ(control->Widget()->font().bold(), face.bold);
    // Qt returns -1 here for a font sized in points, so the widget's font has to be set in pixels.
    EXPECT_EQ(control->Widget()->font().pixelSize(), face.height);
  }
}

// The upper limit keeps labels clear of the edits beside them: lblNRDIAAQUIBEM starts at 56 and
// may be 283 wide, so it ends by 339, before the day edit at 347. The lower limit keeps the
// caption from being cut off.
TEST_F(InitialStateTest, AutoSizedLabelsAreAsWideAsTheirCaptionsAndNoWiderThanLaidOut) {
  // The layout's widths are those of the captions in the design font; each label sizes
  // itself to its caption in the font it draws with, within that width.
  const struct {
    const char* name;
    int width;
  } labels[] = {
      {"lblMascClassBem", 182}, {"lblValorMinDepre", 180}, {"lblCodTipoforn", 199},
      {"lblNRDIAAQUIBEM", 283}, {"lblMaskexemplo", 87},
  };
  for (const auto& label : labels) {
    SCOPED_TRACE(label.name);
    // Cast to TLabel rather than TControl, because AutoSize() is read from it.
    auto* control = dynamic_cast<TLabel*>(screen->FindComponent(QString::fromUtf8(label.name)));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->AutoSize());
    const QFontMetrics metrics(control->Widget()->font());
    EXPECT_GE(control->Width(), metrics.horizontalAdvance(control->Caption()));
    EXPECT_LE(control->Width(), label.width);
    // The widget must have followed the control when it resized itself.
    EXPECT_EQ(control->Widget()->width(), control->Width());
  }
}

TEST_F(InitialStateTest, TabVisitsTheControlsInOrder) {
  // Company 04 has no record and its mask is free: every control of the order is enabled.
  LoadCompany(QStringLiteral("04"));
  ASSERT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_EQ(FocusedName(), QStringLiteral("dbeCDPICTBEM"));
  // Eight steps lead from the mask back to the mask, so the list is the full cycle. The methods
  // count as one stop, at the checked radio; the disabled company name and day are passed over.
  const QStringList visited = TabThrough(8);
  EXPECT_EQ(visited,
            (QStringList{"dbeVRMINDEPBEM", "dbcUtilizaPtrBaix", "dbcAgrupaItem", "rdbDepreIntegMes",
                         "chkContabeis", "panEmpresa", "medEmpresa", "dbeCDPICTBEM"}));
  // Moving through every stop must not start an insert, even though this company has no record
  // yet.
  EXPECT_EQ(State(), dsBrowse);
}

TEST_F(InitialStateTest, WithMethodThreeTabEntersAtItsRadio) {
  // Company 02 holds method "3": the load checks its radio and puts the focus on the day.
  LoadCompany(QStringLiteral("02"));
  ASSERT_EQ(FocusedName(), QStringLiteral("dbeNRDIAAQUIBEM"));
  // The cycle is one stop longer than for company 04, because method "3" enables the day. Tab
  // enters the radios at the checked one, goes on to the day and then leaves the group for
  // chkContabeis.
  const QStringList visited = TabThrough(9);
  EXPECT_EQ(visited, (QStringList{"chkContabeis", "panEmpresa", "medEmpresa", "dbeCDPICTBEM",
                                  "dbeVRMINDEPBEM", "dbcUtilizaPtrBaix", "dbcAgrupaItem",
                                  "rdbAvaliaAquisiMesInici", "dbeNRDIAAQUIBEM"}));
  EXPECT_EQ(State(), dsBrowse);
}

}  // namespace
