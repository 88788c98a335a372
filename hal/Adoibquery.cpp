/*
 * Runs a query text chosen by the connection's driver and loads the whole result into an inner
 * data set. Setting a text closes the query and rebuilds the parameter list from all four texts;
 * Open then picks one text, makes its placeholders positional, collects the values in the same
 * order and reads the rows through the connection. ReadRecords gathers rows first and describes
 * the columns afterwards, because text sizes depend on the values read. Database errors pass
 * through FailQuery, which logs the technical text and raises the user's message.
 */
#include "hal/Adoibquery.h"

#include <QSqlField>
#include <QtGlobal>
#include <algorithm>

#include "wire/Packet.h"

namespace {

QString JoinLines(const QStringList& lines) {
  return lines.join(QLatin1Char('\n'));
}

// Decides which columns without a persistent field become Float fields in ReadRecords. Types not
// listed, such as dates and booleans, are described there by a text size instead.
bool IsNumericType(int typeId) {
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

}  // namespace

TADOIBStringField::TADOIBStringField(TComponent* owner) : TStringField(owner) {}

TADOIBDataSet::TADOIBDataSet(TComponent* owner) : TClientDataSet(owner) {}

void TADOIBDataSet::StoreInsert(int, const wire::Row&) {
  Fail(QStringLiteral("O resultado da consulta não pode ser alterado."));
}

void TADOIBDataSet::StoreUpdate(int, const wire::Row&) {
  Fail(QStringLiteral("O resultado da consulta não pode ser alterado."));
}

void TADOIBDataSet::StoreDelete(int) {
  Fail(QStringLiteral("O resultado da consulta não pode ser alterado."));
}

TADOIBQuery::TADOIBQuery(TComponent* owner) : TComponent(owner), query_(new TADOIBDataSet(this)) {}

TADOIBQuery::~TADOIBQuery() = default;

void TADOIBQuery::SetSQL(const QStringList& lines) {
  // Closing first keeps rows loaded by the former text from standing beside the new one; the
  // dialect setters below follow the same order.
  Close();
  sql_ = lines;
  RebuildParams();
}

void TADOIBQuery::SetSQL_ORACLE(const QStringList& lines) {
  Close();
  sqlOracle_ = lines;
  RebuildParams();
}

void TADOIBQuery::SetSQL_MSSQL(const QStringList& lines) {
  Close();
  sqlMssql_ = lines;
  RebuildParams();
}

void TADOIBQuery::SetSQL_IB(const QStringList& lines) {
  Close();
  sqlIb_ = lines;
  RebuildParams();
}

const QStringList& TADOIBQuery::SQLForDriver(const QString& driverName) const {
  const QStringList* chosen = &sql_;
  if (driverName == QLatin1String("QOCI"))
    chosen = &sqlOracle_;
  else if (driverName == QLatin1String("QODBC"))
    chosen = &sqlMssql_;
  else if (driverName == QLatin1String("QIBASE"))
    chosen = &sqlIb_;
  return chosen->isEmpty() ? sql_ : *chosen;
}

void TADOIBQuery::SetParamCheck(bool check) {
  paramCheck_ = check;
  RebuildParams();
}

// Collects the distinct names of all four texts, not just the one that will run, so a screen can
// set parameters before the driver is known. Names that differ only in case are one parameter,
// spelt as first met. With ParamCheck off the list becomes empty.
void TADOIBQuery::RebuildParams() {
  QStringList names;
  if (paramCheck_) {
    for (const QStringList* text : {&sql_, &sqlOracle_, &sqlMssql_, &sqlIb_})
      for (const QString& name : ParseSqlParams(JoinLines(*text)).names)
        if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
  }
  // A parameter that keeps its name stays the same object, so pointers to it stay good.
  std::vector<std::unique_ptr<TParam>> rebuilt;
  for (const QString& name : names) {
    // A parameter already moved out leaves a null pointer in params_, hence the test before
    // Name(). Names are distinct here, so no parameter is wanted twice; those left behind are
    // destroyed when params_ is replaced.
    auto same = std::find_if(params_.begin(), params_.end(), [&](const auto& param) {
      return param && param->Name().compare(name, Qt::CaseInsensitive) == 0;
    });
    rebuilt.push_back(same != params_.end() ? std::move(*same) : std::make_unique<TParam>(name));
  }
  params_ = std::move(rebuilt);
}

TParam* TADOIBQuery::FindParam(const QString& name) const {
  for (const auto& param : params_)
    if (param->Name().compare(name, Qt::CaseInsensitive) == 0) return param.get();
  return nullptr;
}

TParam* TADOIBQuery::ParamByName(const QString& name) const {
  if (TParam* param = FindParam(name)) return param;
  throw EDatabaseError(QStringLiteral("%1: parâmetro '%2' não encontrado.")
                           .arg(Name().isEmpty() ? QStringLiteral("Consulta") : Name(), name));
}

hoxdb::Connection& TADOIBQuery::Connection() const {
  const TCustomConnection* component = adoConnection_
                                           ? static_cast<TCustomConnection*>(adoConnection_)
                                       : dataBase_    ? dataBase_
                                       : transaction_ ? transaction_->DefaultDatabase()
                                                      : nullptr;
  if (!component) FailQuery(QStringLiteral("a consulta não tem conexão com o banco de dados"));
  return component->DbConnection();
}

void TADOIBQuery::FailQuery(const QString& reason, const QString& details) const {
  qWarning("hal: query %s failed: %s", qUtf8Printable(Name()),
           qUtf8Printable(details.isEmpty() ? reason : details));
  throw EDatabaseError(QStringLiteral("Erro ao consultar o banco de dados: %1").arg(reason));
}

void TADOIBQuery::Close() {
  query_->Close();
}

void TADOIBQuery::Open() {
  if (Active()) return;
  hoxdb::Connection& connection = Connection();
  const QString text = JoinLines(SQLForDriver(connection.dialect().driverName()));
  // With ParamCheck off the text runs as written, colons included, and nothing is bound.
  const TParsedSql parsed = paramCheck_ ? ParseSqlParams(text) : TParsedSql{text, {}};
  QVariantList values;
  // A name used twice adds its value twice, one for each "?". This stands outside the try block,
  // so a missing or non-numeric parameter raises its own message without the database error
  // prefix.
  for (const QString& name : parsed.names) values.append(ParamByName(name)->BoundValue());

  wire::RecordSet records;
  try {
    // Read again, once, when the database came back under a lost connection.
    records = connection.read([&] { return ReadRecords(connection, parsed.text, values); });
  } catch (const hoxdb::DatabaseError& error) {
    FailQuery(error.userMessage(), QString::fromStdString(error.what()));
  }
  try {
    query_->LoadRecordSet(records);
  } catch (const EDatabaseError& error) {
    FailQuery(error.Message());  // the result does not fit the query's persistent fields
  }
}

// Each call builds its own record set, so a repeated read starts from nothing and cannot add to
// the rows of an attempt that failed halfway.
wire::RecordSet TADOIBQuery::ReadRecords(hoxdb::Connection& connection, const QString& sql,
                                         const QVariantList& values) const {
  wire::RecordSet records;
  hoxdb::Rows rows = connection.exec(sql, values);
  const QSqlRecord columns = rows.record();
  QList<int> longest(columns.count(), 0);
  while (rows.next()) {
    // The check comes after next(), so a limit of 2 steps to a third row, if there is one, and
    // drops it.
    if (maxRecords_ > 0 && records.rows.size() >= maxRecords_) break;
    wire::Row row;
    row.reserve(columns.count());
    for (int i = 0; i < columns.count(); ++i) {
      const QVariant value = rows.value(i);
      if (value.isNull()) {
        row.append(QVariant());
        continue;
      }
      row.append(value);
      // The longest text seen in each column; nulls do not count. It is used below only for
      // columns described as text.
      longest[i] = std::max<int>(longest[i], static_cast<int>(value.toString().size()));
    }
    records.rows.append(row);
  }
  // next() returns false both at the end and on an error. Without this check a result cut short
  // would pass for a complete one.
  if (const QSqlError error = rows.lastError(); error.isValid())
    throw hoxdb::DatabaseError(QStringLiteral("reading rows failed: %1").arg(error.text()),
                               error.text(), error);

  for (int i = 0; i < columns.count(); ++i) {
    wire::FieldDef def;
    def.name = columns.fieldName(i);
    // A persistent field says what the column is; otherwise the driver's type does.
    if (const TField* field = query_->FindField(def.name)) {
      def.kind = field->Def().kind;
      def.size = field->Def().size;
    } else if (IsNumericType(columns.field(i).metaType().id())) {
      def.kind = wire::FieldKind::Float;
    } else {
      const int declared = columns.field(i).length();
      // The driver's length may be unknown or smaller than the data, so the larger of the two
      // counts. Declared 10 with a longest value of 14 gives 14; declared -1 with only nulls gives
      // 0, raised to 1. The upper bound is the wire format's limit.
      def.size = std::clamp(std::max(declared, longest[i]), 1, wire::kMaxTextSize);
    }
    records.fields.append(def);
  }
  return records;
}
