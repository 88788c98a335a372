// Field values: float text in the user's locale, conversion errors, null and empty text,
// text size, labels.

#include "DataFixture.h"

namespace {

// Checks how fields turn text into values and back, and what they do with text they cannot take.
// Writes go through SetAsString, which needs a data set in edit or insert state, so the tests that
// write successfully begin an edit first. A refused write raises and leaves the old value in
// place. Reads are also tried on a closed data set and on one without rows, and the null test
// follows its values into the change log that GetDelta returns.
class FieldTest : public DataFixture {
 protected:
  // Leaves the first row, with 01, a.99 and 10.5, in dsEdit, where its fields can be written.
  void EditFirst() {
    LoadTwo();
    cds->Edit();
  }
};

// One conversion in both directions. The shown text may differ from the typed one: " 7 " becomes
// 7.0 and comes back as "7".
struct FloatTextCase {
  QLocale locale;
  QString typed;
  double value;
  QString shown;
};

TEST_F(FieldTest, FloatTextFollowsTheLocale) {
  // The expected texts have no group separators and no needless decimals: 1234567.89 gives
  // "1234567,89" and 0.1 gives "0,1".
  const FloatTextCase cases[] = {
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "1234,5", 1234.5, "1234,5"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "-0,25", -0.25, "-0,25"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), " 7 ", 7.0, "7"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "1234567,89", 1234567.89, "1234567,89"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "0,1", 0.1, "0,1"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "1234.5", 1234.5, "1234.5"},
  };
  EditFirst();
  for (const FloatTextCase& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // The same field object serves all cases, so reading and writing must follow the default
    // locale of the moment, not one remembered from an earlier call.
    QLocale::setDefault(c.locale);
    value->SetAsString(c.typed);
    EXPECT_DOUBLE_EQ(value->AsFloat(), c.value);
    EXPECT_EQ(value->AsString(), c.shown);
  }
}

TEST_F(FieldTest, FloatTextThatDoesNotConvertRaisesAndChangesNothing) {
  EditFirst();
  RecordingLink* link = Link(QStringLiteral("VRMINDEPBEM"));
  // Kept for the end of the test: a refused text must not even cause a data event.
  const int shownBefore = link->dataChanges;
  // In pt-BR "." is the thousands separator, which a typed value may not carry.
  for (const QString& text :
       {QStringLiteral("abc"), QStringLiteral("1234.5"), QStringLiteral("1.234,5"),
        QStringLiteral("1,2,3"), QStringLiteral("12a"), QStringLiteral("inf")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      // A text that converts only in part is refused as a whole: "12a" is not read as 12. "inf" is
      // refused too, although a double could hold it.
      value->SetAsString(text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("'%1' não é um valor numérico válido.").arg(text));
    }
    EXPECT_DOUBLE_EQ(value->AsFloat(), 10.5);
    EXPECT_EQ(value->AsString(), QStringLiteral("10,5"));
  }
  EXPECT_EQ(link->dataChanges, shownBefore);
  EXPECT_FALSE(cds->Modified());
}

TEST_F(FieldTest, NullIsNotEmptyText) {
  LoadTwo();
  cds->Next();  // the second company has no value
  EXPECT_TRUE(value->IsNull());
  // A null QString compares equal to an empty one, so the text cannot tell a null field from an
  // empty text; only IsNull can.
  EXPECT_EQ(value->AsString(), QString());
  EXPECT_EQ(value->AsFloat(), 0.0);

  cds->First();
  cds->Edit();
  value->SetAsString(QString());  // an empty text clears a number
  EXPECT_TRUE(value->IsNull());
  mask->SetAsString(QString());  // an empty text is a text
  EXPECT_FALSE(mask->IsNull());
  code->Clear();
  EXPECT_TRUE(code->IsNull());
  EXPECT_EQ(code->AsString(), QString());
  cds->Post();

  const wire::ChangeLog delta = wire::decodeChangeLog(cds->GetDelta().toJsonObject());
  ASSERT_EQ(delta.changes.size(), 1);
  const wire::Row& current = delta.changes.at(0).current;
  // In the change log a null field is an invalid QVariant, while the emptied text field is a valid
  // one that holds an empty QString.
  EXPECT_FALSE(current.at(delta.indexOf("CDEMPRESA")).isValid());
  EXPECT_EQ(current.at(delta.indexOf("CDPICTBEM")).typeId(), QMetaType::QString);
  EXPECT_EQ(current.at(delta.indexOf("CDPICTBEM")).toString(), QString());
  EXPECT_FALSE(current.at(delta.indexOf("VRMINDEPBEM")).isValid());
}

TEST_F(FieldTest, TextIsCutToTheFieldSize) {
  EditFirst();
  // The field holds two characters; the third is dropped without an error.
  code->SetAsString(QStringLiteral("123"));
  EXPECT_EQ(code->AsString(), QStringLiteral("12"));
  // A character outside the basic plane counts once and is not cut in half.
  const QString clef = QString::fromUcs4(U"\U0001D11E");
  // Each clef takes two QChar units. A cut at two units would leave a single clef, but two are
  // expected, which is four units.
  code->SetAsString(clef + clef + clef);
  EXPECT_EQ(code->AsString(), clef + clef);
}

TEST_F(FieldTest, WritingWhileBrowsingRaisesAndChangesNothing) {
  LoadTwo();
  // Unlike typing through a link, a write from code does not start the edit.
  EXPECT_THROW(code->SetAsString(QStringLiteral("09")), EDatabaseError);
  EXPECT_EQ(code->AsString(), QStringLiteral("01"));
  EXPECT_EQ(cds->State(), dsBrowse);
}

TEST_F(FieldTest, ClosedOrEmptyDataSetReadsNull) {
  // The data set is still closed here, and below it is open without rows. Neither has a current
  // row, and reads give null, 0.0 or empty text instead of raising.
  EXPECT_TRUE(value->IsNull());
  EXPECT_EQ(value->AsFloat(), 0.0);
  cds->CreateDataSet();
  EXPECT_EQ(code->AsString(), QString());
  EXPECT_EQ(value->AsFloat(), 0.0);
}

TEST_F(FieldTest, LabelsAndFieldLookup) {
  // Without a label the field name is displayed. The field can still be added because the data set
  // has not been opened.
  auto* day = AddString(QStringLiteral("NRDIAAQUIBEM"), 2, QString());
  EXPECT_EQ(day->DisplayLabel(), QStringLiteral("NRDIAAQUIBEM"));
  EXPECT_EQ(code->DisplayLabel(), QStringLiteral("Código empresa"));
  EXPECT_TRUE(day->Visible());
  ASSERT_EQ(cds->FieldCount(), 4);
  EXPECT_EQ(cds->Fields(0), code);
  EXPECT_EQ(cds->Fields(3), day);
  EXPECT_EQ(cds->FieldByName(QStringLiteral("cdempresa")), code);
  // For an unknown name FindField returns null, while FieldByName raises an error that contains
  // the name.
  EXPECT_EQ(cds->FindField(QStringLiteral("NMEMPRESA")), nullptr);
  try {
    cds->FieldByName(QStringLiteral("NMEMPRESA"));
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(error.Message().contains(QStringLiteral("'NMEMPRESA'"))) << error.what();
  }
}

}  // namespace
