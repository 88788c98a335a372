#pragma once
// Parameters of a query: named placeholders (":P_CDEMPRESA") in the query text, each with a
// data type and a value. Values are always bound to the statement, never written into the
// SQL text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "vcl/DB.h"
#include "hal/HalExport.h"

// The direction that a parameter was declared with.
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class HAL_EXPORT TParam {
 public:
  explicit TParam(const QString& name) : name_(name) {}

  const QString& Name() const { return name_; }
  // ftString (the default) binds the value as text, ftFloat as a number; ftUnknown binds the
  // variant as it was given.
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }

  // A null QVariant is SQL NULL (the value of a parameter nobody set).
  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value) { value_ = value; }
  QString AsString() const { return value_.toString(); }
  void SetAsString(const QString& text) { value_ = text; }
  bool IsNull() const { return !value_.isValid() || value_.isNull(); }
  void Clear() { value_ = QVariant(); }

  // The value as it goes to the statement: converted to DataType, null kept null. Raises
  // EDatabaseError when an ftFloat parameter holds something that is not a number.
  QVariant BoundValue() const;

 private:
  QString name_;
  TFieldType dataType_ = ftString;
  TParamType paramType_ = ptUnknown;
  QVariant value_;
};

// A query text with its named placeholders replaced by positional ones ("?").
struct HAL_EXPORT TParsedSql {
  QString text;
  QStringList names;  // the parameter of each "?", in order; a name used twice appears twice
};

// Finds the placeholders ":NAME" (a letter or "_", then letters, digits or "_") outside
// string literals ('...'), quoted identifiers ("...") and comments (-- and /* */). "::" (a
// PostgreSQL cast) is no placeholder and stays as it is.
HAL_EXPORT TParsedSql ParseSqlParams(const QString& sql);
