/*
 * Holds the text and float fields of a data set: a field keeps its own definition (name, size,
 * label), while its value stays in the data set. Reads run through Value() to the data set's
 * FieldValue, writes through WriteValue to its SetFieldValue, so a field has to be attached before
 * its value is used. Numbers and texts convert in both directions through one locale format.
 */
#include <QLocale>
#include <cmath>

#include "vcl/DB.h"
#include "vcl/DBText.h"

namespace {

// The default field size of a text field.
constexpr int kDefaultStringSize = 20;

// Formatting and parsing share this locale, so they agree on the decimal separator. Under pt-BR
// 1234.5 is written as "1234,5", and "1.234,5" is refused because of its group separator.
QLocale NumberLocale() {
  QLocale locale;  // the application's default locale (pt-BR in the host)
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

QString FormatFloat(double value) {
  // Fifteen significant digits: what a double holds reliably, without binary noise.
  return NumberLocale().toString(value, 'g', 15);
}

// Surrounding spaces are accepted, but an empty text fails the conversion, so callers for whom
// blank means null or zero test for it first.
double ParseFloat(const QString& text) {
  bool ok = false;
  const double value = NumberLocale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value))
    throw EConvertError(QStringLiteral("'%1' não é um valor numérico válido.").arg(text));
  return value;
}

}  // namespace

TField::TField(TComponent* owner, TFieldType dataType, int size)
    : TComponent(owner), dataType_(dataType), size_(size) {}

TField::~TField() {
  if (dataSet_) dataSet_->DetachField(this);
}

// The name is fixed while the data set is open; a closed or absent data set lets it change.
void TField::SetFieldName(const QString& name) {
  if (dataSet_ && dataSet_->Active())
    dataSet_->Fail(QStringLiteral("Não é possível renomear o campo '%1' de um conjunto de dados "
                                  "aberto.")
                       .arg(fieldName_));
  fieldName_ = name;
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Attaching comes first because it can raise: the field then still belongs to its old data set
  // and dataSet_ is unchanged.
  if (dataSet) dataSet->AttachField(this);  // raises when it cannot take the field
  if (dataSet_) dataSet_->DetachField(this);
  dataSet_ = dataSet;
}

// Ignored for anything but a text field. For text the range is checked before the open state, so a
// bad size is reported as such even on an open data set.
void TField::SetSize(int size) {
  if (dataType_ != ftString) return;
  if (size < 1 || size > wire::kMaxTextSize)
    throw EDatabaseError(QStringLiteral("Tamanho %1 inválido para o campo '%2' (de 1 a %3).")
                             .arg(size)
                             .arg(fieldName_)
                             .arg(wire::kMaxTextSize));
  if (dataSet_ && dataSet_->Active())
    dataSet_->Fail(QStringLiteral("Não é possível mudar o tamanho do campo '%1' de um conjunto de "
                                  "dados aberto.")
                       .arg(fieldName_));
  size_ = size;
}

QString TField::DisplayLabel() const {
  return displayLabel_.isEmpty() ? fieldName_ : displayLabel_;
}

// An invalid QVariant stands for null: Clear writes one and IsNull looks for one.
QVariant TField::Value() const {
  return RequireDataSet()->FieldValue(this);
}

bool TField::IsNull() const {
  return !Value().isValid();
}

void TField::Clear() {
  WriteValue(QVariant());
}

wire::FieldDef TField::Def() const {
  wire::FieldDef def;
  def.name = fieldName_;
  def.kind = dataType_ == ftFloat ? wire::FieldKind::Float : wire::FieldKind::Text;
  // A float reports size 0 whatever size_ holds.
  def.size = dataType_ == ftFloat ? 0 : size_;
  def.displayLabel = displayLabel_;
  return def;
}

void TField::WriteValue(const QVariant& value) {
  RequireDataSet()->SetFieldValue(this, value);
}

QString TField::Describe() const {
  return QStringLiteral("Campo '%1'").arg(fieldName_);
}

TDataSet* TField::RequireDataSet() const {
  if (!dataSet_) throw EDatabaseError(Describe() + QStringLiteral(" sem conjunto de dados."));
  return dataSet_;
}

TStringField::TStringField(TComponent* owner) : TField(owner, ftString, kDefaultStringSize) {}

QString TStringField::AsString() const {
  return Value().toString();
}

// Text beyond Size() characters is cut without an error: at size 3, "abcd" is written as "abc". An
// empty text is written as an empty string, not as null.
void TStringField::SetAsString(const QString& text) {
  WriteValue(LeftCharacters(text, Size()));
}

// Null and blank both read as 0; other text that is no number raises EConvertError.
double TStringField::AsFloat() const {
  const QString text = AsString();
  return text.trimmed().isEmpty() ? 0.0 : ParseFloat(text);
}

void TStringField::SetAsFloat(double value) {
  SetAsString(FormatFloat(value));
}

TFloatField::TFloatField(TComponent* owner) : TField(owner, ftFloat, 0) {}

QString TFloatField::AsString() const {
  const QVariant value = Value();
  return value.isValid() ? FormatFloat(value.toDouble()) : QString();
}

// Blank text makes the field null. Other text is parsed before anything is written, so a
// conversion error leaves the value as it was.
void TFloatField::SetAsString(const QString& text) {
  if (text.trimmed().isEmpty())
    WriteValue(QVariant());
  else
    WriteValue(ParseFloat(text));
}

double TFloatField::AsFloat() const {
  return Value().toDouble();
}

// Refuses infinity and NaN just as ParseFloat does for text, so neither setter passes a non-finite
// number on.
void TFloatField::SetAsFloat(double value) {
  if (!std::isfinite(value))
    throw EConvertError(QStringLiteral("'%1' não é um valor numérico válido.").arg(value));
  WriteValue(value);
}
