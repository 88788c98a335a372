/*
 * Holds a table of rows in memory and moves it in and out as packets. The rows and their change
 * log live in one ClientRecords object, which is swapped whole when content is created or loaded
 * and edited row by row through the Store methods. SetData decodes a packet and passes it to
 * LoadRecordSet, which matches columns, converts each row and only then calls Replace;
 * CreateDataSet reaches Replace with no rows. Packet errors from the wire layer are turned into
 * data set errors through Fail. records_ is set from construction on, so the accessors use it
 * without a null check.
 */
#include "vcl/DBClient.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "vcl/ClientRecords.h"
#include "vcl/DBText.h"
#include "wire/JsonText.h"
#include "wire/JsonWriter.h"

namespace {

// A delta held as its JSON text still reads as the document form where one is asked for.
const bool kDeltaReadsAsObject = QMetaType::registerConverter<wire::JsonText, QJsonObject>(
    [](const wire::JsonText& text) { return text.toValue().toObject(); });

// Supplies the type word placed in the user's error messages; any kind other than Float reads as
// text.
QString KindName(wire::FieldKind kind) {
  return kind == wire::FieldKind::Float ? QStringLiteral("numérico") : QStringLiteral("texto");
}

// Index of the packet column for a field: the exact name, else the name in any case.
int FindColumn(const QList<wire::FieldDef>& columns, const QString& name) {
  // The exact pass runs over the whole list first, so with columns NOME and Nome a search for Nome
  // gives 1, not the looser match at 0.
  for (int i = 0; i < columns.size(); ++i)
    if (columns.at(i).name == name) return i;
  for (int i = 0; i < columns.size(); ++i)
    if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

void TFieldDefs::Add(const QString& name, TFieldType type, int size) {
  wire::FieldDef def;
  def.name = name;
  // Any type but ftFloat is stored as text. The size is not checked here: a text column left at
  // the default 0 is refused later, when CreateDataSet calls CheckColumns.
  def.kind = type == ftFloat ? wire::FieldKind::Float : wire::FieldKind::Text;
  def.size = type == ftFloat ? 0 : size;
  defs_.append(def);
}

TClientDataSet::TClientDataSet(TComponent* owner)
    : TDataSet(owner), records_(std::make_unique<ClientRecords>()) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet() {
  QList<wire::FieldDef> columns;
  // Persistent fields win: when there are any, the field definitions are ignored.
  if (HasPersistentFields()) {
    for (int i = 0; i < FieldCount(); ++i) columns.append(Fields(i)->Def());
  } else {
    columns = fieldDefs_.List();
  }
  if (columns.isEmpty())
    Fail(QStringLiteral("Não há definição de campos para criar o conjunto de dados."));
  CheckColumns(columns);
  // Closing comes after the checks, so a bad definition raises while the old content is still in
  // place.
  Close();
  Replace(std::make_unique<ClientRecords>(columns, QList<wire::Row>()));
}

void TClientDataSet::SetData(const QVariant& packet) {
  QJsonObject object;
  // The stored type is compared exactly, with no conversion tried, so a JsonText such as GetDelta
  // returns is refused here even though it converts to QJsonObject.
  if (packet.typeId() == QMetaType::QJsonObject)
    object = packet.toJsonObject();
  else if (packet.typeId() == QMetaType::QVariantMap)
    object = QJsonObject::fromVariantMap(packet.toMap());
  else
    Fail(QStringLiteral("Pacote de dados inválido: não é um objeto de dados."));

  wire::RecordSet records;
  try {
    // Tested before decoding so that a delta passed by mistake gets its own message.
    if (wire::isChangeLogPacket(object))
      Fail(
          QStringLiteral("Pacote de dados inválido: é um registro de alterações, não um "
                         "conjunto de registros."));
    records = wire::decodeRecordSet(object);
  } catch (const wire::PacketError& error) {
    Fail(QStringLiteral("Pacote de dados inválido: %1").arg(QString::fromUtf8(error.what())));
  }
  LoadRecordSet(records);
}

QVariant TClientDataSet::Data() const {
  if (!Active()) return QVariant();
  try {
    return QVariant(wire::encodeRecordSet(records_->Content()));
  } catch (const wire::PacketError& error) {
    Fail(QStringLiteral("Não foi possível montar o pacote de dados: %1")
             .arg(QString::fromUtf8(error.what())));
  }
}

QVariant TClientDataSet::GetDelta() const {
  // There is no test for a closed data set: records_ is then an empty ClientRecords, and its delta
  // is what gets written.
  try {
    wire::json::Writer out(1024);
    wire::writeChangeLog(out, records_->Delta());
    return QVariant::fromValue(wire::JsonText::fromEncoded(out.take()));
  } catch (const wire::PacketError& error) {
    Fail(QStringLiteral("Não foi possível montar o pacote de alterações: %1")
             .arg(QString::fromUtf8(error.what())));
  }
}

int TClientDataSet::ChangeCount() const {
  return records_->ChangeCount();
}

void TClientDataSet::MergeChangeLog() {
  records_->Merge();
}

void TClientDataSet::LoadRecordSet(const wire::RecordSet& records) {
  // Everything is checked and converted before anything of the current content is touched.
  QList<int> sourceIndex;
  // sourceIndex runs parallel to columns and gives each one's position in the packet row. Fields
  // ID and NOME against a packet of NOME, OBS, ID give 2 and 0, and OBS is dropped.
  const QList<wire::FieldDef> columns = MatchColumns(records.fields, sourceIndex);
  QList<wire::Row> rows;
  rows.reserve(records.rows.size());
  for (int i = 0; i < records.rows.size(); ++i) {
    // ConvertRow indexes the row by packet position without a bounds check, so the row length must
    // be proved here first.
    if (records.rows.at(i).size() != records.fields.size())
      Fail(QStringLiteral("Pacote de dados inválido: a linha %1 não tem um valor por coluna.")
               .arg(i + 1));
    rows.append(ConvertRow(records.rows.at(i), columns, sourceIndex, i + 1));
  }
  Replace(std::make_unique<ClientRecords>(columns, rows));
}

int TClientDataSet::ColumnCount() const {
  return static_cast<int>(records_->Columns().size());
}

int TClientDataSet::StoredCount() const {
  return records_->Count();
}

// The reference must not be kept across a close or a load, since both destroy the ClientRecords it
// was obtained from.
const wire::Row& TClientDataSet::StoredRow(int index) const {
  return records_->Row(index);
}

void TClientDataSet::StoreInsert(int index, const wire::Row& values) {
  records_->Insert(index, values);
}

void TClientDataSet::StoreUpdate(int index, const wire::Row& values) {
  records_->Update(index, values);
}

void TClientDataSet::StoreDelete(int index) {
  records_->Remove(index);
}

void TClientDataSet::InternalOpen() {
  // Opening has no source to read from; content arrives only through Replace.
  Fail(QStringLiteral("Não há dados para abrir: crie o conjunto de dados ou carregue um pacote."));
}

void TClientDataSet::InternalClose() {
  // An empty object rather than null keeps the counts callable after closing. The change log goes
  // with the old object.
  records_ = std::make_unique<ClientRecords>();
}

QList<wire::FieldDef> TClientDataSet::MatchColumns(const QList<wire::FieldDef>& packet,
                                                   QList<int>& sourceIndex) const {
  sourceIndex.clear();
  if (!HasPersistentFields()) {
    // Without persistent fields the packet defines the columns, so its names and sizes are checked
    // here and the index mapping is one to one.
    CheckColumns(packet);
    for (int i = 0; i < packet.size(); ++i) sourceIndex.append(i);
    return packet;
  }
  QList<wire::FieldDef> columns;
  for (int i = 0; i < FieldCount(); ++i) {
    const wire::FieldDef def = Fields(i)->Def();
    const int index = FindColumn(packet, def.name);
    if (index < 0) Fail(QStringLiteral("O pacote de dados não tem a coluna '%1'.").arg(def.name));
    // The declared kinds must be equal, even if every value in the column could be converted.
    if (packet.at(index).kind != def.kind)
      Fail(QStringLiteral("A coluna '%1' do pacote de dados não é do tipo %2 do campo.")
               .arg(def.name, KindName(def.kind)));
    // A packet column wider than the field keeps its width: loaded values stay whole, and
    // so do the originals that go back in the delta. New texts are cut to the field's size.
    wire::FieldDef column = def;
    // Field size 20 against packet size 50 gives 50, and so does 50 against 20.
    if (column.kind == wire::FieldKind::Text)
      column.size = std::max(column.size, packet.at(index).size);
    columns.append(column);
    sourceIndex.append(index);
  }
  return columns;
}

void TClientDataSet::CheckColumns(const QList<wire::FieldDef>& columns) const {
  for (int i = 0; i < columns.size(); ++i) {
    const wire::FieldDef& column = columns.at(i);
    if (column.name.isEmpty()) Fail(QStringLiteral("Coluna %1 sem nome.").arg(i + 1));
    // Each column is compared with those before it, so every pair is tested once. Case is ignored,
    // as FindColumn may do: ID followed by id is a duplicate.
    for (int j = 0; j < i; ++j)
      if (columns.at(j).name.compare(column.name, Qt::CaseInsensitive) == 0)
        Fail(QStringLiteral("Coluna '%1' repetida.").arg(column.name));
    if (column.kind == wire::FieldKind::Text &&
        (column.size < 1 || column.size > wire::kMaxTextSize))
      Fail(QStringLiteral("Tamanho %1 inválido para a coluna de texto '%2' (de 1 a %3).")
               .arg(column.size)
               .arg(column.name)
               .arg(wire::kMaxTextSize));
  }
}

wire::Row TClientDataSet::ConvertRow(const wire::Row& row, const QList<wire::FieldDef>& columns,
                                     const QList<int>& sourceIndex, int rowNumber) const {
  wire::Row converted;
  converted.reserve(columns.size());
  for (int i = 0; i < columns.size(); ++i) {
    const QVariant& value = row.at(sourceIndex.at(i));
    if (!value.isValid() || value.isNull()) {
      converted.append(QVariant());
      continue;
    }
    const wire::FieldDef& column = columns.at(i);
    bool ok = false;
    if (column.kind == wire::FieldKind::Float) {
      const double number = value.toDouble(&ok);
      // Text such as "nan" or "inf" parses as a double, so a successful conversion alone is not
      // enough.
      ok = ok && std::isfinite(number);
      converted.append(number);
    } else {
      // canConvert asks only whether the type has a conversion to text; a number 5 passes and is
      // stored as "5".
      ok = value.canConvert<QString>();
      converted.append(value.toString());
    }
    if (!ok)
      Fail(QStringLiteral("Pacote de dados inválido: valor da coluna '%1' na linha %2 não é do "
                          "tipo %3.")
               .arg(column.name)
               .arg(rowNumber)
               .arg(KindName(column.kind)));
    // The length is measured on the converted text, so the number 12345 does not fit a text column
    // of size 4.
    if (column.kind == wire::FieldKind::Text &&
        CharacterCount(converted.last().toString()) > column.size)
      Fail(QStringLiteral("O valor da coluna '%1' na linha %2 tem mais de %3 caracteres.")
               .arg(column.name)
               .arg(rowNumber)
               .arg(column.size));
  }
  return converted;
}

// The order matters: the pending edit is dropped while its own records still exist, fields are
// made and bound from the new columns, and ContentReplaced comes last, when records and fields
// agree. Callers finish all their checks before this point because nothing here restores the old
// content.
void TClientDataSet::Replace(std::unique_ptr<ClientRecords> records) {
  DropPendingEdit();
  records_ = std::move(records);
  if (!HasPersistentFields()) CreateDefaultFields(records_->Columns());
  BindFields(records_->Columns());
  ContentReplaced();
}
