/*
 * Tests SiteFolder against a FakeFileSystem filled in SetUp: case-blind matching and its tie
 * rules, dot components, length and NUL limits, folder tests, one listing per folder, read
 * failures, and modification times taken from the read. Each test builds its own SiteFolder, so no
 * listing carries over between tests. The fake's list and read logs and its failure switches show
 * which disk calls were made.
 */
#include "platform/site_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/fake_file_system.h"
#include "text/failure.h"

namespace quillon {
namespace {

class SiteFolderTest : public ::testing::Test {
 protected:
  // Docs holds two files whose names differ only in case, so the tie rules can be seen. A name
  // with non-ASCII UTF-8 bytes checks that only ASCII is folded, and pipe.htm is added as
  // something that is neither file nor folder.
  void SetUp() override {
    fs_.AddFile("index.htm", "home");
    fs_.AddFile("Docs/Guide.HTM", "guide");
    fs_.AddFile("Docs/guide.htm", "lower guide");
    fs_.AddFile("Docs/Caf\xC3\x89.html", "utf-8 name");
    fs_.AddFile("docs2/a*b?.htm", "odd name");
    fs_.AddFolder("Docs/Empty");
    fs_.AddOther("pipe.htm");
    fs_.AddFile("data/file", "x");
  }
  FakeFileSystem fs_;
};

// Each case checks that FileExists and RealFilePath agree. It also checks that exact_file holds
// only for a found file spelled as on disk. For example, "docs\\guide.htm" finds Docs/guide.htm,
// but "docs" is not "Docs" byte for byte, so exact_file is false there.
TEST_F(SiteFolderTest, MatchesNamesWithoutRegardToCase) {
  SiteFolder site(fs_);
  struct Case {
    const char* path;
    bool file;
    const char* real;
  } cases[] = {
      {"index.htm", true, "index.htm"},
      {"INDEX.HTM", true, "index.htm"},
      {"docs\\guide.htm", true, "Docs/guide.htm"},  // exact byte match wins
      {"Docs\\guide.htm", true, "Docs/guide.htm"},
      {"Docs\\Guide.HTM", true, "Docs/Guide.HTM"},
      {"docs\\GUIDE.HTM", true, "Docs/Guide.HTM"},
      {"docs\\gUide.htm", true, "Docs/Guide.HTM"},  // else first in byte order
      {"DOCS\\caf\xC3\x89.html", true, "Docs/Caf\xC3\x89.html"},
      {"docs\\caf\xC3\xA9.html", false, ""},  // UTF-8 letters are not folded
      {".\\docs\\.\\guide.htm", true, "Docs/guide.htm"},
      {"docs\\empty\\..\\guide.htm", true, "Docs/guide.htm"},
      {"nowhere\\..\\index.htm", true, "index.htm"},  // folders need not exist
      {"..\\..\\index.htm", true, "index.htm"},       // never above the root
      {"docs\\\\guide.htm", true, "Docs/guide.htm"},  // empty components
      {"docs2\\a*b?.htm", true, "docs2/a*b?.htm"},    // no wildcards
      {"docs2\\a*b*.htm", false, ""},
      {"docs2\\*", false, ""},
      {"docs", false, ""},  // a folder is no file
      {"docs\\empty", false, ""},
      {"pipe.htm", false, ""},      // neither file nor folder
      {"data\\file\\", false, ""},  // a final backslash names nothing
      {"", false, ""},
      {"index.htm\\x", false, ""},  // a file is no folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.file, site.FileExists(c.path)) << c.path;
    const auto real = site.RealFilePath(c.path);
    EXPECT_EQ(c.file, real.has_value()) << c.path;
    if (real) {
      EXPECT_EQ(c.real, *real) << c.path;
    }
    // Only a path spelled as on disk is said to be so.
    std::string slashed = c.path;
    // Given "Docs\\Guide.HTM", the slashed form is "Docs/Guide.HTM", which equals its real path,
    // so exact_file must be true. Given "INDEX.HTM", the slashed form differs from "index.htm", so
    // exact_file must be false.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    EXPECT_EQ(c.file && slashed == c.real, site.Classify(c.path).exact_file)
        << c.path;
  }
}

// Only one final backslash is ignored. Dropping it from "docs\\\\" still leaves a path ending in a
// backslash, which names nothing.
TEST_F(SiteFolderTest, FolderTest) {
  SiteFolder site(fs_);
  EXPECT_TRUE(site.FolderExists(""));  // the site folder itself
  EXPECT_TRUE(site.FolderExists("docs"));
  EXPECT_TRUE(site.FolderExists("docs\\"));
  EXPECT_TRUE(site.FolderExists("DOCS\\EMPTY"));
  EXPECT_FALSE(site.FolderExists("docs\\\\"));
  EXPECT_FALSE(site.FolderExists("index.htm"));
  EXPECT_FALSE(site.FolderExists("nothing"));
}

// The 259-byte limit applies to the path as written, before dot components are dropped.
TEST_F(SiteFolderTest, LongPathsNameNothing) {
  const std::string name(255, 'x');
  fs_.AddFile("d/" + name, "x");
  fs_.AddFile("ddd/" + name, "x");
  fs_.AddFile("dddd/" + name, "x");
  SiteFolder site(fs_);
  EXPECT_TRUE(site.FileExists("d\\" + name));         // 257 bytes
  EXPECT_TRUE(site.FileExists("ddd\\" + name));       // 259 bytes
  EXPECT_FALSE(site.FileExists("dddd\\" + name));     // 260 bytes
  // This resolves to the same file as the 257-byte path above, yet it is refused for its written
  // length.
  EXPECT_FALSE(site.FileExists("d\\.\\.\\" + name));  // 261 bytes as written
}

// A NUL byte, whether at the end or inside a component, makes the path name nothing, though the
// other bytes spell index.htm.
TEST_F(SiteFolderTest, NulBytesNameNothing) {
  SiteFolder site(fs_);
  EXPECT_FALSE(site.FileExists(std::string("index.htm\0", 10)));
  EXPECT_FALSE(site.FileExists(std::string("in\0dex.htm", 10)));
}

// Three rounds of lookups, misses included, list only "", Docs and Docs/Empty, each once. The log
// holds real paths, so "docs" and "Docs" share one listing. The folder "nowhere" is never listed,
// because it is not found.
TEST_F(SiteFolderTest, ListsEachFolderOnce) {
  SiteFolder site(fs_);
  for (int i = 0; i < 3; ++i) {
    site.FileExists("docs\\guide.htm");
    site.FileExists("Docs\\missing.htm");
    site.FolderExists("docs\\empty");
    site.FileExists("nowhere\\x.htm");
    site.FileExists("docs\\EMPTY\\x.htm");
  }
  EXPECT_EQ((std::vector<std::string>{"", "Docs", "Docs/Empty"}),
            fs_.list_log());
}

// A read goes to the real path of the matched file. A failure injected by FailRead comes back as
// kInOutError naming that real path. A missing file names the path as given, slashed but in its
// own case.
TEST_F(SiteFolderTest, ReadPageNamesTheFileAsFoundOnDisk) {
  SiteFolder site(fs_);
  EXPECT_EQ("guide", site.ReadPage("DOCS\\Guide.htm"));
  EXPECT_EQ((std::vector<std::string>{"Docs/Guide.HTM"}), fs_.read_log());
  fs_.FailRead("Docs/guide.htm", 13);
  try {
    site.ReadPage("docs\\guide.htm");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kInOutError, f.kind());
    EXPECT_EQ("File access denied", f.message());
    EXPECT_EQ("Docs/guide.htm", f.file());
  }
  try {
    site.ReadPage("docs\\gone.htm");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ("File not found", f.message());
    EXPECT_EQ("docs/gone.htm", f.file());
  }
}

// Reading a page keeps the time the fake gave it (1000), so ModificationTime still answers after
// stat is made to fail, and under another case. A file that was never read is stat'ed, giving the
// default time. A failed stat or a missing file gives nullopt.
TEST_F(SiteFolderTest, ModificationTimeComesFromTheRead) {
  fs_.AddFile("page.htm", "p", 1000);
  SiteFolder site(fs_);
  site.ReadPage("page.htm");
  fs_.FailStat("page.htm");  // no stat is needed after the read
  EXPECT_EQ(1000, site.ModificationTime("PAGE.htm"));
  EXPECT_EQ(FakeFileSystem::kDefaultTime, site.ModificationTime("index.htm"));
  fs_.FailStat("docs2/a*b?.htm");
  EXPECT_EQ(std::nullopt, site.ModificationTime("docs2\\a*b?.htm"));
  EXPECT_EQ(std::nullopt, site.ModificationTime("missing.htm"));
}

}  // namespace
}  // namespace quillon
