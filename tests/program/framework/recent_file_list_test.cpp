// The recent-file list: newest first, no path twice, never longer than its size; the
// application fills it at load, hands it back at exit and drops a file that no longer opens.
#include "program/framework/recent_file_list.h"

#include <gtest/gtest.h>

#include "framework_test_support.h"

namespace {

using fw::CRecentFileList;

TEST(RecentFileListTest, AddingPutsThePathFirstOnceAndDropsTheOldest) {
  // Paths are added from left to right and expected newest first. In "listed path moves up" the
  // list is /c, /b, /a before the last step; adding /a again takes it from the end and puts it in
  // front, giving /a, /c, /b.
  struct Case {
    const char* name;
    unsigned size;
    QStringList added;
    QStringList expected;
  } cases[] = {
      {"newest first", 4, {"/a", "/b", "/c"}, {"/c", "/b", "/a"}},
      {"oldest dropped", 3, {"/a", "/b", "/c", "/d"}, {"/d", "/c", "/b"}},
      {"listed path moves up", 4, {"/a", "/b", "/c", "/a"}, {"/a", "/c", "/b"}},
      {"paths compare exactly", 4, {"/a", "/A", "/a/"}, {"/a/", "/A", "/a"}},
      {"empty path ignored", 4, {"/a", "", "/b"}, {"/b", "/a"}},
      {"size 0 keeps nothing", 0, {"/a"}, {}},
  };
  for (const Case& c : cases) {
    CRecentFileList list(c.size);
    for (const QString& path : c.added) list.Add(path);
    EXPECT_EQ(list.Files(), c.expected) << c.name;
  }
}

TEST(RecentFileListTest, RemoveAndAssignKeepTheListWithinItsSize) {
  CRecentFileList list(3);
  // Unlike repeated calls of Add, Assign keeps the given order. The empty path is skipped and
  // takes no place, so /a, /b and /c fill the three places and /d is left out.
  list.Assign({"/a", "", "/b", "/c", "/d"});
  EXPECT_EQ(list.Files(), (QStringList{"/a", "/b", "/c"}));
  // With three entries the valid indexes are 0 to 2, so these are the nearest bad ones on either
  // side. Remove ignores them.
  for (int bad : {-1, 3}) list.Remove(bad);
  EXPECT_EQ(list.Size(), 3);
  list.Remove(1);
  EXPECT_EQ(list.Files(), (QStringList{"/a", "/c"}));
  EXPECT_EQ(list.At(5), QString());
}

TEST(RecentFileListTest, TheApplicationReadsTheListAtLoadAndHandsItBackAtExit) {
  fwtest::Qt();
  fwtest::TestApp app;
  app.stored = {"/old/1.lcf", "/old/2.lcf", "/old/3.lcf"};
  // The limit holds at load too: three paths are stored, but only the first two are kept.
  app.LoadStdProfileSettings(2);
  EXPECT_EQ(app.readCount, 2u);
  ASSERT_NE(app.RecentFiles(), nullptr);
  EXPECT_EQ(app.RecentFiles()->Files(), (QStringList{"/old/1.lcf", "/old/2.lcf"}));

  // The list is already full with two entries, so the new path pushes out "/old/2.lcf". The add
  // and the exit together cause a single write.
  app.AddToRecentFileList("/new.lcf");
  app.ExitInstance();
  EXPECT_EQ(app.writes, 1);
  EXPECT_EQ(app.stored, (QStringList{"/new.lcf", "/old/1.lcf"}));
  EXPECT_EQ(app.writtenCount, 2u);

  // A count of 0 keeps no list and hands nothing back.
  fwtest::TestApp none;
  none.LoadStdProfileSettings(0);
  EXPECT_EQ(none.RecentFiles(), nullptr);
  // There is no list object here, so adding a path and leaving must both cope with a null list.
  none.AddToRecentFileList("/x.lcf");
  none.ExitInstance();
  EXPECT_EQ(none.writes, 0);
}

TEST(RecentFileListTest, AnEntryThatNoLongerOpensLeavesTheList) {
  fwtest::AppWithMainWindow env;
  fw::CDocTemplate* graph = env.AddTemplate(1, QStringLiteral("\nGraph\n\n\n.lcf"));
  // Must be set before the load, because LoadStdProfileSettings takes the paths from here through
  // ReadRecentFiles.
  env.app.stored = {"/data/gone.lcf", "/data/here.lcf"};
  env.app.LoadStdProfileSettings(4);
  // The failure comes from the document and not from the disk: OnOpenDocument answers false
  // whatever the path.
  graph->SetDocumentFactory([] {
    auto doc = std::make_unique<fwtest::TestDocument>();
    doc->opens = false;
    return doc;
  });
  EXPECT_FALSE(env.app.OpenRecentFile(0));
  EXPECT_EQ(env.app.RecentFiles()->Files(), QStringList{"/data/here.lcf"});

  graph->SetDocumentFactory([] { return std::make_unique<fwtest::TestDocument>(); });
  // Removing the first entry moved "/data/here.lcf" to index 0, so the same index now names
  // another file. Opening it leaves a single entry, not a duplicate.
  EXPECT_TRUE(env.app.OpenRecentFile(0));
  EXPECT_EQ(env.app.RecentFiles()->Files(), QStringList{"/data/here.lcf"});
  // One entry is left, so 1 is already past the end.
  for (int bad : {-1, 1}) EXPECT_FALSE(env.app.OpenRecentFile(bad));
}

}  // namespace
