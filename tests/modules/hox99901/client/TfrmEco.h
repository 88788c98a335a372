#pragma once
// The echo's window: a text, a button that stores it on the application server (GravaEco of
// "HOX99901.rdmEco") and a label with the text as the server stored it.

#include "vcl/Forms.h"

class TButtonFlat;
class TEdit;
class TLabel;
class TNetConnection;

class TfrmEco : public TForm {
 public:
  explicit TfrmEco(TComponent* owner);

  // Sends the text to GravaEco and shows the TXECO of the record set it returns. A refused or
  // failed call raises with the message for the user; the label then stays as it was.
  void sbtGravaClick(TObject* sender);

  TEdit* edtTexto = nullptr;
  TButtonFlat* sbtGrava = nullptr;
  TLabel* lblEco = nullptr;
  TNetConnection* netEco = nullptr;
};

// The one window while it exists.
extern TfrmEco* frmEco;
