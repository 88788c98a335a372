// The data set's states: post order and its failures, Edit on an empty data set, Cancel,
// navigation as a lookup list uses it.

#include "DataFixture.h"

namespace {

// Drives a data set through Post, Edit, Cancel, Delete and navigation, then checks state, field
// values and change count. Where order matters, the handlers and the links write into one shared
// log, which is compared with the expected sequence. A test starts either from two loaded rows or
// from an open data set without rows. Tests of a single operation clear the log just before it, so
// that entries from loading and typing do not count.
class DataSetTest : public DataFixture {
 protected:
  // Before- and after-post handlers that record, with the number of logged changes.
  void RecordPostHandlers() {
    // ChangeCount is read when the handler runs, not when it is set, so for one edited record the
    // text shows 0 before the change is logged and 1 afterwards.
    cds->BeforePost = [this](TDataSet*) {
      log.append(QStringLiteral("before-post changes:%1").arg(cds->ChangeCount()));
    };
    cds->AfterPost = [this](TDataSet*) {
      log.append(QStringLiteral("after-post changes:%1").arg(cds->ChangeCount()));
    };
  }
};

TEST_F(DataSetTest, PostRunsWriteBackBeforePostLogStateChangeAfterPostInOrder) {
  LoadTwo();
  RecordingLink* link = Link(QStringLiteral("CDPICTBEM"));
  RecordPostHandlers();
  // No Edit is called: typing through the link has to start the edit itself. If it were refused,
  // Post would raise in the browse state, so the test stops here.
  ASSERT_TRUE(link->Type(QStringLiteral("a.9999")));
  log.clear();

  cds->Post();

  // The change is logged after the before-post handler and before the state change.
  const QStringList expected = {"CDPICTBEM:update",  "before-post changes:0",
                                "CDPICTBEM:editing", "state:browse changes:1",
                                "CDPICTBEM:data",    "after-post changes:1"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.9999"));
  // A write-back that worked clears the modified mark; after a failed one the mark stays set.
  EXPECT_FALSE(link->IsModified());
}

// The two cases fail at different points, one in the handler after the write-back, the other in
// the write-back itself. Both must leave the data set in dsEdit with nothing logged and the
// earlier field value 07 in place.
TEST_F(DataSetTest, FailuresBeforeTheLogKeepTheEditPending) {
  struct Case {
    const char* name;
    QString typed;  // into the value's control
    bool beforePostRaises;
  };
  // "5,5" converts, so in the first case nothing but the handler can stop the post. "abc" fails on
  // conversion before the handler is reached.
  const Case cases[] = {
      {"before-post raises", QStringLiteral("5,5"), true},
      {"write-back of a text that does not convert", QStringLiteral("abc"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework also calls SetUp before the test body and TearDown after it, so both have to
    // bear repeated calls on one test object: SetUp runs three times here.
    SetUp();
    LoadTwo();
    RecordingLink* link = Link(QStringLiteral("VRMINDEPBEM"));
    bool afterPostRan = false;
    // Both handlers capture locals of this round by reference; those live until after the TearDown
    // at the end of the round.
    cds->AfterPost = [&](TDataSet*) { afterPostRan = true; };
    cds->BeforePost = [&](TDataSet*) {
      log.append(QStringLiteral("before-post"));
      if (c.beforePostRaises) Abort();
    };
    cds->Edit();
    code->SetAsString(QStringLiteral("07"));
    link->Type(c.typed);
    log.clear();

    EXPECT_ANY_THROW(cds->Post());

    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(code->AsString(), QStringLiteral("07"));  // the edit is still there
    EXPECT_FALSE(afterPostRan);
    // The entry appears only in the case that raises from the handler. With "abc" it is missing,
    // which shows that the write-back comes first.
    EXPECT_EQ(log.contains(QStringLiteral("before-post")), c.beforePostRaises);
    // State entries carry the change count behind the state name, so the joined log is searched
    // for the prefix instead of one exact entry.
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("state:")));
    TearDown();
  }
}

TEST_F(DataSetTest, WriteBackFailureKeepsTheControlModifiedForTheNextTry) {
  LoadTwo();
  RecordingLink* link = Link(QStringLiteral("VRMINDEPBEM"));
  link->Type(QStringLiteral("abc"));
  EXPECT_THROW(cds->Post(), EConvertError);
  EXPECT_TRUE(link->IsModified());
  // The edit is still open after the failure, so the new text simply replaces the old one. "12,5"
  // converts to 12.5 and the whole edit ends as one logged change.
  link->Type(QStringLiteral("12,5"));
  cds->Post();
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_DOUBLE_EQ(value->AsFloat(), 12.5);
  EXPECT_EQ(cds->ChangeCount(), 1);
}

// The after-post handler runs when the record is already posted, so its exception reaches the
// caller of Post without undoing anything. An exception from Post is therefore no proof that the
// record was not posted.
TEST_F(DataSetTest, AfterPostRaisingLeavesTheRecordPosted) {
  LoadTwo();
  cds->AfterPost = [](TDataSet*) { throw Exception(QStringLiteral("Servidor indisponível.")); };
  cds->Edit();
  mask->SetAsString(QStringLiteral("a.9"));
  // A try block instead of EXPECT_THROW, because the message is compared as well.
  try {
    cds->Post();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Servidor indisponível."));
  }
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_EQ(cds->ChangeCount(), 1);
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.9"));
  // No link is attached in this test, so no data entry follows the state change in the log.
  EXPECT_EQ(log.last(), QStringLiteral("state:browse changes:1"));
}

// With no row to edit, Edit takes the path of an insert: the before-insert handler runs, the
// before-edit handler does not, and the post adds one row.
TEST_F(DataSetTest, EditOnAnEmptyDataSetBeginsAnInsert) {
  cds->CreateDataSet();
  QStringList events;
  cds->BeforeEdit = [&](TDataSet*) { events.append(QStringLiteral("before-edit")); };
  cds->BeforeInsert = [&](TDataSet*) { events.append(QStringLiteral("before-insert")); };
  EXPECT_TRUE(cds->IsEmpty());

  cds->Edit();

  EXPECT_EQ(cds->State(), dsInsert);
  EXPECT_EQ(events, QStringList{QStringLiteral("before-insert")});
  EXPECT_FALSE(cds->IsEmpty());  // the row being inserted is the current row
  code->SetAsString(QStringLiteral("03"));
  cds->Post();
  EXPECT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(code->AsString(), QStringLiteral("03"));
}

// A second Edit returns without events and keeps both the pending value and the state, dsInsert
// included, so a caller may call Edit before a write without asking whether an edit is already
// open.
TEST_F(DataSetTest, EditWhileEditingChangesNothing) {
  for (const bool inserting : {false, true}) {
    SCOPED_TRACE(inserting ? "insert" : "edit");
    SetUp();
    LoadTwo();
    if (inserting)
      cds->Insert();
    else
      cds->Edit();
    code->SetAsString(QStringLiteral("09"));
    int editEvents = 0;
    // These handlers are set after the edit has begun, so the counter covers the second Edit
    // alone.
    cds->BeforeEdit = [&](TDataSet*) { ++editEvents; };
    cds->BeforeInsert = [&](TDataSet*) { ++editEvents; };
    log.clear();

    cds->Edit();

    EXPECT_EQ(cds->State(), inserting ? dsInsert : dsEdit);
    EXPECT_EQ(code->AsString(), QStringLiteral("09"));
    EXPECT_TRUE(cds->Modified());
    EXPECT_EQ(editEvents, 0);
    EXPECT_TRUE(log.isEmpty());
    TearDown();
  }
}

TEST_F(DataSetTest, CancelRestoresTheRecord) {
  LoadTwo();
  RecordingLink* link = Link(QStringLiteral("CDEMPRESA"));
  cds->Edit();
  code->SetAsString(QStringLiteral("77"));
  // This makes the value null, so the 10.5 read after the cancel shows that a cleared field is
  // restored too.
  value->Clear();
  cds->Cancel();
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_EQ(code->AsString(), QStringLiteral("01"));
  EXPECT_DOUBLE_EQ(value->AsFloat(), 10.5);
  EXPECT_EQ(link->shown, QStringLiteral("01"));
  EXPECT_EQ(cds->ChangeCount(), 0);

  // The cursor stands on row 02 before the append. The cancel drops the new row and shows 02
  // again, in the field and in the link.
  cds->Last();
  cds->Append();
  code->SetAsString(QStringLiteral("03"));
  cds->Cancel();
  EXPECT_EQ(cds->RecordCount(), 2);
  EXPECT_EQ(code->AsString(), QStringLiteral("02"));
  EXPECT_EQ(link->shown, QStringLiteral("02"));
  EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(DataSetTest, CancelledInsertOnAnEmptyDataSetLeavesItEmpty) {
  cds->CreateDataSet();
  cds->Insert();
  code->SetAsString(QStringLiteral("05"));
  cds->Cancel();
  EXPECT_TRUE(cds->IsEmpty());
  EXPECT_EQ(cds->State(), dsBrowse);
  // With the inserted row gone there is no current row, and the field reads as empty text instead
  // of the pending 05.
  EXPECT_EQ(code->AsString(), QString());
  EXPECT_EQ(cds->ChangeCount(), 0);
  cds->Edit();  // still empty: inserts again
  EXPECT_EQ(cds->State(), dsInsert);
}

TEST_F(DataSetTest, RowsCanBeListedAsALookupDoes) {
  LoadTwo();
  QStringList rows;
  int scrolls = 0;
  cds->AfterScroll = [&](TDataSet*) { ++scrolls; };
  // Eof may turn true only when Next is called on the last row, not on arriving there; otherwise
  // row 2 would be missing from the list.
  for (cds->First(); !cds->Eof(); cds->Next()) {
    QStringList cells;
    for (int i = 0; i < cds->FieldCount(); ++i)
      if (cds->Fields(i)->Visible())
        cells.append(cds->Fields(i)->DisplayLabel() + "=" + cds->Fields(i)->AsString());
    rows.append(QString::number(cds->RecNo()) + " " + cells.join(','));
  }
  // RecNo counts from 1, and a null value gives empty text, which is why the second row ends in
  // "Valor Minimo=".
  EXPECT_EQ(rows, (QStringList{"1 Código empresa=01,Mascara=a.99,Valor Minimo=10,5",
                               "2 Código empresa=02,Mascara=9.9,Valor Minimo="}));
  EXPECT_GT(scrolls, 0);
  EXPECT_TRUE(cds->Locate(QStringLiteral("CDEMPRESA"), QStringLiteral("02")));
  EXPECT_EQ(cds->RecNo(), 2);
  // A search without a match returns false and leaves the cursor where it was, on row 2.
  EXPECT_FALSE(cds->Locate(QStringLiteral("CDEMPRESA"), QStringLiteral("99")));
  EXPECT_EQ(cds->RecNo(), 2);
  // The float field is searched by its number 10.5, not by its shown text "10,5".
  EXPECT_TRUE(cds->Locate(QStringLiteral("VRMINDEPBEM"), 10.5));
  EXPECT_EQ(cds->RecNo(), 1);
}

TEST_F(DataSetTest, MovingWhileEditingPostsAModifiedRecord) {
  LoadTwo();
  cds->Edit();
  cds->Next();  // nothing was changed: the edit is cancelled
  EXPECT_EQ(cds->ChangeCount(), 0);
  // Next has moved to row 2, so this edit is made there. First posts it on leaving the row, and
  // Last comes back to it to read 08.
  cds->Edit();
  code->SetAsString(QStringLiteral("08"));
  cds->First();
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_EQ(cds->ChangeCount(), 1);
  cds->Last();
  EXPECT_EQ(code->AsString(), QStringLiteral("08"));
}

// The order of the calls matters: the data set is closed at first, then open, browsing and without
// rows, and each call is made in the state that has to refuse it.
TEST_F(DataSetTest, OperationsInTheWrongStateRaise) {
  EXPECT_THROW(cds->Edit(), EDatabaseError);  // closed
  EXPECT_THROW(cds->First(), EDatabaseError);
  cds->CreateDataSet();
  EXPECT_THROW(cds->Post(), EDatabaseError);    // browsing
  EXPECT_THROW(cds->Delete(), EDatabaseError);  // empty
  auto* late = new TStringField(owner.get());
  late->SetFieldName(QStringLiteral("LATE"));
  // Fields can only join a closed data set. The refused call must leave both sides as they were:
  // the field without a data set, the data set with its three fields.
  EXPECT_THROW(late->SetDataSet(cds), EDatabaseError);  // open
  EXPECT_EQ(late->DataSet(), nullptr);
  EXPECT_EQ(cds->FieldCount(), 3);
}

TEST_F(DataSetTest, DeleteRemovesTheCurrentRow) {
  LoadTwo();
  // The row after the deleted one becomes current, so the second Delete needs no move. Each delete
  // is logged as a change of its own, two in the end.
  cds->Delete();
  EXPECT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(code->AsString(), QStringLiteral("02"));
  cds->Delete();
  EXPECT_TRUE(cds->IsEmpty());
  EXPECT_EQ(cds->ChangeCount(), 2);
}

}  // namespace
