#pragma once
// A screen-like owner holding a client data set with persistent fields, a data source and
// recording data links, plus helpers to build packets.

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <memory>

#include "common/QtPrinters.h"
#include "vcl/DB.h"
#include "vcl/DBClient.h"
#include "wire/Packet.h"

inline QString StateName(TDataSetState state) {
  switch (state) {
    case dsInactive:
      return QStringLiteral("inactive");
    case dsBrowse:
      return QStringLiteral("browse");
    case dsEdit:
      return QStringLiteral("edit");
    case dsInsert:
      return QStringLiteral("insert");
  }
  return {};
}

// A field link that behaves as a data-aware edit: it shows the field's text in `shown`,
// keeps a `buffer` that the "user" types into, and writes the buffer back at post. Every
// callback is recorded in the shared log.
class RecordingLink : public TFieldDataLink {
 public:
  RecordingLink(QStringList& log, const QString& tag) : log_(log), tag_(tag) {
    OnDataChange = [this] {
      shown = Field() ? Field()->AsString() : QString();
      buffer = shown;
      ++dataChanges;
      log_.append(tag_ + QStringLiteral(":data"));
    };
    OnUpdateData = [this] {
      log_.append(tag_ + QStringLiteral(":update"));
      Field()->SetAsString(buffer);
    };
    OnEditingChange = [this] { log_.append(tag_ + QStringLiteral(":editing")); };
    OnActiveChange = [this] { log_.append(tag_ + QStringLiteral(":active")); };
  }
  // A keystroke: auto edit first, then the buffer changes and is marked modified.
  bool Type(const QString& text) {
    if (!Edit()) return false;
    buffer = text;
    Modified();
    return true;
  }

  QString shown;
  QString buffer;
  int dataChanges = 0;

 private:
  QStringList& log_;
  QString tag_;
};

class DataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    owner = std::make_unique<TComponent>(nullptr);
    cds = new TClientDataSet(owner.get());
    cds->SetName(QStringLiteral("cdsTeste"));
    code = AddString(QStringLiteral("CDEMPRESA"), 2, QStringLiteral("Código empresa"));
    mask = AddString(QStringLiteral("CDPICTBEM"), 20, QStringLiteral("Mascara"));
    value = new TFloatField(owner.get());
    value->SetFieldName(QStringLiteral("VRMINDEPBEM"));
    value->SetDisplayLabel(QStringLiteral("Valor Minimo"));
    value->SetDataSet(cds);
    source = new TDataSource(owner.get());
    source->SetDataSet(cds);
    source->OnStateChange = [this](TObject*) {
      log.append(QStringLiteral("state:%1 changes:%2")
                     .arg(StateName(source->State()))
                     .arg(cds->ChangeCount()));
    };
  }
  void TearDown() override {
    links.clear();
    owner.reset();
    QLocale::setDefault(QLocale::c());
  }

  TStringField* AddString(const QString& name, int size, const QString& label) {
    auto* field = new TStringField(owner.get());
    field->SetFieldName(name);
    field->SetSize(size);
    field->SetDisplayLabel(label);
    field->SetDataSet(cds);
    return field;
  }

  RecordingLink* Link(const QString& fieldName) {
    links.push_back(std::make_unique<RecordingLink>(log, fieldName));
    RecordingLink* link = links.back().get();
    link->SetDataSource(source);
    link->SetFieldName(fieldName);
    return link;
  }

  // The packet that the server delivers: columns in another order than the fields, and one
  // column that the data set does not use.
  static wire::RecordSet Packet(const QList<wire::Row>& rows) {
    wire::RecordSet records;
    records.fields = {{QStringLiteral("VRMINDEPBEM"), wire::FieldKind::Float, 0, {}},
                      {QStringLiteral("NMEMPRESA"), wire::FieldKind::Text, 40, {}},
                      {QStringLiteral("CDPICTBEM"), wire::FieldKind::Text, 20, {}},
                      {QStringLiteral("CDEMPRESA"), wire::FieldKind::Text, 2, {}}};
    records.rows = rows;
    return records;
  }
  // One row in packet column order: value, company name, mask, code.
  static wire::Row PacketRow(const QString& code, const QString& mask, const QVariant& value) {
    return {value, QStringLiteral("Empresa ") + code, mask, code};
  }
  // Two companies, loaded.
  void LoadTwo() {
    cds->LoadRecordSet(
        Packet({PacketRow(QStringLiteral("01"), QStringLiteral("a.99"), 10.5),
                PacketRow(QStringLiteral("02"), QStringLiteral("9.9"), QVariant())}));
  }

  std::unique_ptr<TComponent> owner;
  TClientDataSet* cds = nullptr;
  TStringField* code = nullptr;
  TStringField* mask = nullptr;
  TFloatField* value = nullptr;
  TDataSource* source = nullptr;
  QStringList log;
  std::vector<std::unique_ptr<RecordingLink>> links;
};
