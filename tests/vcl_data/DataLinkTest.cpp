// Data sources and links: which data events reach a control, auto edit, write-back, and
// detaching safely whatever is destroyed first.

#include <algorithm>
#include <array>

#include "DataFixture.h"

namespace {

class DataLinkTest : public DataFixture {};

TEST_F(DataLinkTest, EveryDataEventShowsTheFieldAgain) {
  // The links are attached while the data set is closed, so they have no field until the first
  // step opens it.
  RecordingLink* codeLink = Link(QStringLiteral("CDEMPRESA"));
  RecordingLink* maskLink = Link(QStringLiteral("CDPICTBEM"));
  EXPECT_EQ(codeLink->Field(), nullptr);  // closed
  EXPECT_FALSE(codeLink->Active());

  struct Step {
    const char* name;
    std::function<void()> run;
    QString codeShown;
    bool maskShownAgain;
  };
  // The steps run in sequence on one data set, each starting from the state the last one left.
  // Setting a single field notifies only the links on that field, which is why the mask link stays
  // quiet in that step; the others refresh both.
  const Step steps[] = {
      {"open with SetData", [this] { LoadTwo(); }, "01", true},
      {"scroll", [this] { cds->Next(); }, "02", true},
      {"edit", [this] { cds->Edit(); }, "02", true},
      {"field set from code", [this] { code->SetAsString(QStringLiteral("22")); }, "22", false},
      {"cancel", [this] { cds->Cancel(); }, "02", true},
      {"insert", [this] { cds->Insert(); }, "", true},
      {"post", [this] { code->SetAsString("05"), cds->Post(); }, "05", true},
      {"close", [this] { cds->Close(); }, "", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int codeBefore = codeLink->dataChanges;
    const int maskBefore = maskLink->dataChanges;
    step.run();
    // The check is for more, not for exactly one: a step can raise several events, as "post" does
    // by setting the field first.
    EXPECT_GT(codeLink->dataChanges, codeBefore);
    EXPECT_EQ(codeLink->shown, step.codeShown);
    EXPECT_EQ(maskLink->dataChanges > maskBefore, step.maskShownAgain);
  }
  EXPECT_FALSE(codeLink->Active());
  EXPECT_EQ(codeLink->Field(), nullptr);
}

TEST_F(DataLinkTest, StateChangesReachTheLinksAndTheDataSource) {
  RecordingLink* link = Link(QStringLiteral("CDEMPRESA"));
  LoadTwo();
  EXPECT_TRUE(link->Active());
  EXPECT_EQ(link->Field(), code);
  EXPECT_FALSE(link->Editing());
  log.clear();
  cds->Edit();
  EXPECT_TRUE(link->Editing());
  EXPECT_EQ(source->State(), dsEdit);
  // The order is part of the check: the link learns of the edit state first, then the data
  // source's handler runs, then the data is shown again. The count is 0 because Edit alone logs no
  // change.
  EXPECT_EQ(log, (QStringList{"CDEMPRESA:editing", "state:edit changes:0", "CDEMPRESA:data"}));
  cds->Cancel();
  EXPECT_FALSE(link->Editing());
}

struct AutoEditCase {
  const char* name;
  bool loaded;
  bool autoEdit;
  bool enabled;
  bool readOnly;
  bool edits;
  TDataSetState state;
};

TEST_F(DataLinkTest, AKeystrokeStartsAnEditOnlyWhenAutoEditAllows) {
  // The flags are loaded, autoEdit, enabled, readOnly, then the expected result and state. An
  // empty data set has no row to edit, so the keystroke starts an insert.
  const AutoEditCase cases[] = {
      {"browsing", true, true, true, false, true, dsEdit},
      {"empty data set", false, true, true, false, true, dsInsert},
      {"auto edit off", true, false, true, false, false, dsBrowse},
      {"data source disabled", true, true, false, false, false, dsBrowse},
      {"read-only link", true, true, true, true, false, dsBrowse},
  };
  for (const AutoEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.loaded)
      LoadTwo();
    else
      cds->CreateDataSet();
    RecordingLink* link = Link(QStringLiteral("CDPICTBEM"));
    source->SetAutoEdit(c.autoEdit);
    source->SetEnabled(c.enabled);
    link->SetReadOnly(c.readOnly);

    EXPECT_EQ(link->Type(QStringLiteral("a.9")), c.edits);
    EXPECT_EQ(cds->State(), c.state);
    // Type() gives up before marking the link when Edit() refuses, so a blocked keystroke leaves
    // nothing to write back.
    EXPECT_EQ(link->IsModified(), c.edits);
    TearDown();
  }
}

TEST_F(DataLinkTest, TextWrittenFromCodeStartsNoEdit) {
  LoadTwo();
  RecordingLink* link = Link(QStringLiteral("CDPICTBEM"));
  link->buffer = QStringLiteral("a.9");  // a control's text set by the program
  // Modified() only marks the link, while Type() asks for an edit first. The state therefore stays
  // browse, and Reset() clears the mark and reloads the field's text.
  link->Modified();
  EXPECT_EQ(cds->State(), dsBrowse);
  link->Reset();
  EXPECT_FALSE(link->IsModified());
  EXPECT_EQ(link->buffer, QStringLiteral("a.99"));
}

TEST_F(DataLinkTest, PostWritesBackOnlyModifiedControls) {
  LoadTwo();
  RecordingLink* maskLink = Link(QStringLiteral("CDPICTBEM"));
  RecordingLink* valueLink = Link(QStringLiteral("VRMINDEPBEM"));
  // The keystroke also puts the data set into edit state through auto edit, which the Post below
  // needs.
  maskLink->Type(QStringLiteral("a.999"));
  valueLink->buffer = QStringLiteral("777");  // not marked modified: not written
  log.clear();
  cds->Post();
  EXPECT_TRUE(log.contains(QStringLiteral("CDPICTBEM:update")));
  EXPECT_FALSE(log.contains(QStringLiteral("VRMINDEPBEM:update")));
  // The control that wrote its text is not shown its own write, only the post's refresh.
  EXPECT_EQ(log.count(QStringLiteral("CDPICTBEM:data")), 1);
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.999"));
  EXPECT_DOUBLE_EQ(value->AsFloat(), 10.5);
  // The refresh after the post replaces the unmarked "777" with the field's own value.
  EXPECT_EQ(valueLink->shown, QStringLiteral("10,5"));
}

TEST_F(DataLinkTest, ALinkCallbackThatRaisesReachesTheCaller) {
  LoadTwo();
  RecordingLink* link = Link(QStringLiteral("CDEMPRESA"));
  // The callback is replaced after the link is attached, so the first call that can raise is the
  // one made by Next().
  link->OnDataChange = [] { throw Exception(QStringLiteral("falha do controle")); };
  EXPECT_THROW(cds->Next(), Exception);
}

TEST_F(DataLinkTest, NothingDanglesWhateverIsDestroyedFirst) {
  // 0 data set, 1 a persistent field, 2 data source, 3 link: every order of destruction.
  std::array<int, 4> order = {0, 1, 2, 3};
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    // With no owner, each object is freed by this test alone. Its pointer is set to null
    // afterwards, so the pointers state what the survivors must report.
    auto* dataSet = new TClientDataSet(nullptr);
    auto* field = new TStringField(nullptr);
    field->SetFieldName(QStringLiteral("CDEMPRESA"));
    field->SetSize(2);
    field->SetDataSet(dataSet);
    dataSet->CreateDataSet();
    auto* dataSource = new TDataSource(nullptr);
    dataSource->SetDataSet(dataSet);
    auto* link = new TFieldDataLink;
    link->SetDataSource(dataSource);
    link->SetFieldName(QStringLiteral("CDEMPRESA"));
    ASSERT_EQ(link->Field(), field);

    for (const int which : order) {
      switch (which) {
        case 0:
          dataSet->Free();
          dataSet = nullptr;
          break;
        case 1:
          field->Free();
          field = nullptr;
          break;
        case 2:
          dataSource->Free();
          dataSource = nullptr;
          break;
        case 3:
          delete link;
          link = nullptr;
          break;
      }
      // What is left still answers sensibly.
      if (link) {
        // Field() needs field, data set and data source, while Active() needs only the last two.
        // With the field freed first, the link is still active but has no field, and Edit()
        // refuses.
        EXPECT_EQ(link->Field(), field && dataSet && dataSource ? field : nullptr);
        EXPECT_EQ(link->Active(), dataSet && dataSource);
        EXPECT_FALSE(link->Edit());
      }
      if (dataSource) {
        EXPECT_EQ(dataSource->DataSet(), dataSet);
      }
      if (field) {
        EXPECT_EQ(field->DataSet(), dataSet);
      }
      if (dataSet) {
        // A freed field must also leave the data set's list, so the count drops from 1 to 0.
        EXPECT_EQ(dataSet->FieldCount(), field ? 1 : 0);
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(DataLinkTest, TheScreenDestroysItsComponentsInReverseOrder) {
  LoadTwo();
  RecordingLink* link = Link(QStringLiteral("CDEMPRESA"));
  cds->Edit();
  // The link belongs to the fixture's own list, not to the owner, so it outlives the components.
  // The data set is still in edit state when it goes.
  owner.reset();  // fields, data source and data set go, in reverse order of creation
  EXPECT_EQ(link->Field(), nullptr);
  EXPECT_FALSE(link->Active());
  EXPECT_EQ(link->DataSource(), nullptr);
}

}  // namespace
