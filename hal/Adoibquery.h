#pragma once
// TADOIBQuery: a read-only query on the host's shared database connection. It holds one query
// text per database dialect and runs the one that fits the connection's driver:
//   QSQLITE, QPSQL and any other driver -> SQL
//   QOCI -> SQL_ORACLE,  QODBC -> SQL_MSSQL,  QIBASE -> SQL_IB
// (a dialect whose text is empty falls back to SQL). Each text is a list of lines; the text
// that runs is the lines joined by "\n".
//
// The result is read whole into the inner data set Query(), a client data set that refuses
// edits. Persistent fields (TADOIBStringField) that a screen attaches to Query() are matched
// to the result's columns by name (case-insensitively); without them the fields are made
// from the columns.
//
// With ParamCheck on, the placeholders ":NAME" of the text are the query's parameters; their
// values are always bound, never written into the SQL. Each text is prepared once on the
// connection and run again with new values. A read that fails because the connection was
// lost runs once more on a new connection; a database error raises EDatabaseError ("Erro ao
// consultar o banco de dados: ...") and leaves the query closed.

#include <QFlags>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

#include "hal/Adoibparams.h"
#include "vcl/Classes.h"
#include "vcl/DB.h"
#include "vcl/DBClient.h"
#include "hal/Dbgeral.h"
#include "hal/HalExport.h"

// The settings of the ADO access path, named as the platform names them. The query reads
// every row into its inner data set whatever they say; they are kept as the screens set them.
enum TCursorLocation { clUseServer, clUseClient };
enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum TExecuteOption {
  eoAsyncExecute = 0x1,
  eoAsyncFetch = 0x2,
  eoAsyncFetchNonBlocking = 0x4,
  eoExecuteNoRecords = 0x8
};
using TExecuteOptions = QFlags<TExecuteOption>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TExecuteOptions)
enum TMarshalOption { moMarshalAll, moMarshalModifiedOnly };

// A text field of a query's result.
class HAL_EXPORT TADOIBStringField : public TStringField {
 public:
  explicit TADOIBStringField(TComponent* owner);
};

// The inner data set of a query: the rows of the last Open. Edit, Insert and Delete raise
// EDatabaseError.
class HAL_EXPORT TADOIBDataSet : public TClientDataSet {
 public:
  explicit TADOIBDataSet(TComponent* owner);

 protected:
  void StoreInsert(int index, const wire::Row& values) override;
  void StoreUpdate(int index, const wire::Row& values) override;
  void StoreDelete(int index) override;
};

class HAL_EXPORT TADOIBQuery : public TComponent {
 public:
  explicit TADOIBQuery(TComponent* owner);
  ~TADOIBQuery() override;

  // The dialect texts. Setting one (re)reads the parameters when ParamCheck is on; a
  // parameter that keeps its name keeps its value and types.
  const QStringList& SQL() const { return sql_; }
  void SetSQL(const QStringList& lines);
  const QStringList& SQL_ORACLE() const { return sqlOracle_; }
  void SetSQL_ORACLE(const QStringList& lines);
  const QStringList& SQL_MSSQL() const { return sqlMssql_; }
  void SetSQL_MSSQL(const QStringList& lines);
  const QStringList& SQL_IB() const { return sqlIb_; }
  void SetSQL_IB(const QStringList& lines);
  // The dialect text that runs on a connection of that QtSql driver.
  const QStringList& SQLForDriver(const QString& driverName) const;

  // The connection: ADOConnection when set, else DataBase, else Transaction's database.
  // All three of dtmDBGeral name the same connection.
  TADOConnection* ADOConnection() const { return adoConnection_; }
  void SetADOConnection(TADOConnection* connection) { adoConnection_ = connection; }
  TIBDatabase* DataBase() const { return dataBase_; }
  void SetDataBase(TIBDatabase* database) { dataBase_ = database; }
  TIBTransaction* Transaction() const { return transaction_; }
  void SetTransaction(TIBTransaction* transaction) { transaction_ = transaction; }

  // Parameters, in the order of their first appearance in the texts (SQL first).
  int ParamCount() const { return static_cast<int>(params_.size()); }
  TParam* Params(int index) const { return params_.at(index).get(); }
  TParam* FindParam(const QString& name) const;    // case-insensitive; nullptr when absent
  TParam* ParamByName(const QString& name) const;  // raises EDatabaseError when absent
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool check);

  // Runs the dialect text and loads the result into Query(). Does nothing when open.
  void Open();
  void Close();
  bool Active() const { return query_->Active(); }
  void SetActive(bool active) { active ? Open() : Close(); }
  // True when closed or when the result has no row.
  bool IsEmpty() const { return query_->IsEmpty(); }
  TADOIBDataSet* Query() const { return query_; }
  TField* FieldByName(const QString& name) const { return query_->FieldByName(name); }

  // At most this many rows are read (0: no limit).
  int ADOMaxRecords() const { return maxRecords_; }
  void SetADOMaxRecords(int maxRecords) { maxRecords_ = maxRecords < 0 ? 0 : maxRecords; }

  // Settings that change nothing in how this query reads.
  TCursorLocation ADOCursorLocation() const { return cursorLocation_; }
  void SetADOCursorLocation(TCursorLocation location) { cursorLocation_ = location; }
  TCursorType ADOCursorType() const { return cursorType_; }
  void SetADOCursorType(TCursorType type) { cursorType_ = type; }
  TADOLockType ADOLockType() const { return lockType_; }
  void SetADOLockType(TADOLockType type) { lockType_ = type; }
  int ADOCacheSize() const { return cacheSize_; }
  void SetADOCacheSize(int size) { cacheSize_ = size; }
  bool ADOEnableBCD() const { return enableBcd_; }
  void SetADOEnableBCD(bool enable) { enableBcd_ = enable; }
  TExecuteOptions ADOExecuteOptions() const { return executeOptions_; }
  void SetADOExecuteOptions(TExecuteOptions options) { executeOptions_ = options; }
  bool ADOFiltered() const { return filtered_; }
  void SetADOFiltered(bool filtered) { filtered_ = filtered; }
  TMarshalOption ADOMarshalOptions() const { return marshalOptions_; }
  void SetADOMarshalOptions(TMarshalOption options) { marshalOptions_ = options; }
  bool ADOPrepared() const { return prepared_; }
  void SetADOPrepared(bool prepared) { prepared_ = prepared; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool autoCalc) { autoCalcFields_ = autoCalc; }
  bool CachedUpdates() const { return cachedUpdates_; }
  void SetCachedUpdates(bool cached) { cachedUpdates_ = cached; }
  bool ObjectView() const { return objectView_; }
  void SetObjectView(bool objectView) { objectView_ = objectView; }
  // Record constraints (expressions); the query's rows are read-only, so none is checked.
  const QStringList& Constraints() const { return constraints_; }
  void SetConstraints(const QStringList& constraints) { constraints_ = constraints; }
  // The data source that shows this query's result.
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source) { dataSource_ = source; }

 private:
  hoxdb::Connection& Connection() const;
  wire::RecordSet ReadRecords(hoxdb::Connection& connection, const QString& sql,
                              const QVariantList& values) const;
  void RebuildParams();
  // Logs `details` (or the reason) and raises EDatabaseError with the reason for the user.
  [[noreturn]] void FailQuery(const QString& reason, const QString& details = {}) const;

  QStringList sql_, sqlOracle_, sqlMssql_, sqlIb_;
  TADOConnection* adoConnection_ = nullptr;
  TIBDatabase* dataBase_ = nullptr;
  TIBTransaction* transaction_ = nullptr;
  std::vector<std::unique_ptr<TParam>> params_;
  bool paramCheck_ = true;
  TADOIBDataSet* query_;  // owned as a component

  int maxRecords_ = 0;
  TCursorLocation cursorLocation_ = clUseClient;
  TCursorType cursorType_ = ctKeyset;
  TADOLockType lockType_ = ltReadOnly;
  int cacheSize_ = 1;
  bool enableBcd_ = false;
  TExecuteOptions executeOptions_;
  bool filtered_ = false;
  TMarshalOption marshalOptions_ = moMarshalAll;
  bool prepared_ = false;
  bool autoCalcFields_ = true;
  bool cachedUpdates_ = false;
  bool objectView_ = false;
  QStringList constraints_;
  TDataSource* dataSource_ = nullptr;
};
