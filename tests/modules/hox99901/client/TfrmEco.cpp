/*
 * Builds the echo form in code and ties its button to one remote call. The form owns the controls
 * and the connection, and the names set on them are what FindComponent finds them by. A click
 * sends the edit's text through netEco, passes the answer through CheckResultServ, loads it into a
 * data set and copies TXECO to the label.
 */
#include "modules/hox99901/client/TfrmEco.h"

#include "hal/Buttonflat.h"
#include "hal/Consiste.h"
#include "hal/Halvorn.h"
#include "hal/Netconnection.h"
#include "modules/hox99901/shared/EcoRemote.h"
#include "vcl/DBClient.h"
#include "vcl/StdCtrls.h"

TfrmEco* frmEco = nullptr;

TfrmEco::TfrmEco(TComponent* owner) : TForm(owner) {
  SetName(QStringLiteral("frmEco"));
  SetCaption(QStringLiteral("Eco de Teste"));
  SetFormStyle(fsMDIChild);
  SetClientSize(320, 90);
  // caFree makes closing destroy the form, which in turn runs the OnDestroy that PackageEntry.cpp
  // sets.
  OnClose = [](TObject*, TCloseAction& action) { action = caFree; };

  netEco = new TNetConnection(this);
  netEco->SetName(QStringLiteral("netEco"));
  netEco->SetServerName(QString::fromLatin1(hox99901::remote::kServerName));
  // Host and port are read at each connect, not when the form is built.
  netEco->BeforeConnect = [this](TObject*) {
    netEco->SetHost(Halvorn::WebURL());
    netEco->SetPort(Halvorn::WebPort());
  };

  edtTexto = new TEdit(this);
  edtTexto->SetName(QStringLiteral("edtTexto"));
  sbtGrava = new TButtonFlat(this);
  sbtGrava->SetName(QStringLiteral("sbtGrava"));
  sbtGrava->SetCaption(QStringLiteral("Gravar"));
  sbtGrava->OnClick = [this](TObject* sender) { sbtGravaClick(sender); };
  lblEco = new TLabel(this);
  lblEco->SetName(QStringLiteral("lblEco"));
  // The text and its button on one line, what the server stored below them.
  const struct {
    TControl* control;
    int left, top, width, height;
  } places[] = {{edtTexto, 8, 8, 220, 21}, {sbtGrava, 236, 8, 76, 21}, {lblEco, 8, 44, 304, 13}};
  // The edit ends at 8 + 220 = 228, the button starts at 236 and ends at 312, which leaves a
  // margin of 8 in the client width of 320.
  for (const auto& place : places) {
    place.control->SetParent(this);
    place.control->SetBounds(place.left, place.top, place.width, place.height);
  }
}

void TfrmEco::sbtGravaClick(TObject*) {
  // A store may be sent again only when it cannot have reached the server.
  const QVariant result = netEco->AppServer().Call(QString::fromLatin1(hox99901::remote::kGravaEco),
                                                   {edtTexto->Text()}, TResend::rsUnsent);
  TClientDataSet stored(nullptr);
  stored.SetData(Consiste::CheckResultServ(result, true, 0));
  lblEco->SetCaption(stored.FieldByName(QStringLiteral("TXECO"))->AsString());
}
