// One contract for both file systems, the fake and the real one. What only
// the real one can show is in file_system_posix_test.cc and
// file_system_win32_test.cc.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/fake_file_system.h"
#include "platform/output_writer.h"
#include "platform/site_folder.h"
#include "platform/site_tree.h"
#include "platform/temp_dir_testing.h"
#include "platform/threads.h"
#include "text/failure.h"

namespace quillon {
namespace {

// Each implementation with a way to put a file in place beforehand.
struct FakeEnv {
  FakeFileSystem fake;
  FileSystem& fs() { return fake; }
  void Put(const std::string& path, const std::string& bytes) {
    // The file is added with modification time 1000.
    fake.AddFile(path, bytes, 1000);
  }
  std::string Get(const std::string& path) { return fake.Contents(path); }
  bool Has(const std::string& path) { return fake.Has(path); }
};

struct RealEnv {
  ScopedTempDir dir;
  std::unique_ptr<FileSystem> real = NewFileSystem(dir.path());
  FileSystem& fs() { return *real; }
  void Put(const std::string& path, const std::string& bytes) {
    Spit(dir.path() + "/" + path, bytes);
    // The time is set to 1000 so that the real environment reports the same time as the fake one.
    SetModificationTime(dir.path() + "/" + path, 1000);
  }
  std::string Get(const std::string& path) {
    return Slurp(dir.path() + "/" + path);
  }
  bool Has(const std::string& path) {
    return std::filesystem::exists(PathOf(dir.path() + "/" + path));
  }
};

// Each typed test runs once with FakeEnv and once with RealEnv.
template <typename Env>
class FileSystemContract : public ::testing::Test {
 protected:
  Env env_;
};
using Envs = ::testing::Types<FakeEnv, RealEnv>;
TYPED_TEST_SUITE(FileSystemContract, Envs);

TYPED_TEST(FileSystemContract, ListsReadsAndStats) {
  auto& env = this->env_;
  env.Put("Page.htm", "a\r\nb");
  // Putting a nested path must make Sub appear as a folder in both environments.
  env.Put("Sub/x.html", "");
  auto entries = env.fs().ListFolder("");
  ASSERT_TRUE(entries.has_value());
  // The order of a listing is not part of the contract, so the entries are sorted before they are
  // compared.
  std::sort(
      entries->begin(), entries->end(),
      [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(2u, entries->size());
  EXPECT_EQ("Page.htm", (*entries)[0].name);
  EXPECT_EQ(EntryKind::kFile, (*entries)[0].kind);
  EXPECT_EQ("Sub", (*entries)[1].name);
  EXPECT_EQ(EntryKind::kFolder, (*entries)[1].kind);
  // A missing folder gives nullopt, not an empty list.
  EXPECT_FALSE(env.fs().ListFolder("Nothing").has_value());
  // Listed with a filter: only the names it keeps, each with its kind.
  const auto sub_only = env.fs().ListFolderMatching(
      "", [](std::string_view name) { return name.starts_with("S"); });
  ASSERT_TRUE(sub_only.has_value());
  ASSERT_EQ(1u, sub_only->size());
  EXPECT_EQ("Sub", (*sub_only)[0].name);
  EXPECT_EQ(EntryKind::kFolder, (*sub_only)[0].kind);
  EXPECT_FALSE(
      env.fs()
          .ListFolderMatching("Nothing", [](std::string_view) { return true; })
          .has_value());

  ReadBuffer buffer;
  // ReadFile returns the modification time set by Put. The bytes, CRLF included, come back
  // unchanged.
  EXPECT_EQ(1000, env.fs().ReadFile("Page.htm", buffer));
  EXPECT_EQ("a\r\nb", buffer.view());
  env.Put("Empty.htm", "");
  env.fs().ReadFile("Empty.htm", buffer);  // the buffer is reused
  // Reusing the buffer for smaller content leaves none of the old bytes.
  EXPECT_EQ("", buffer.view());
  EXPECT_EQ(1000, env.fs().ModificationTime("Page.htm"));
  // A missing file's time is nullopt, not a failure.
  EXPECT_EQ(std::nullopt, env.fs().ModificationTime("gone.htm"));
}

TYPED_TEST(FileSystemContract, AMissingFileIsNotFound) {
  try {
    ReadBuffer buffer;
    this->env_.fs().ReadFile("gone.htm", buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kInOutError, f.kind());
    EXPECT_EQ("File not found", f.message());
    // file() holds the name as it was passed in.
    EXPECT_EQ("gone.htm", f.file());
  }
}

TYPED_TEST(FileSystemContract, OutputsReplaceTheirTargetsTogether) {
  auto& env = this->env_;
  env.Put("sitemap.xml", "old xml");
  WriteOutputFiles(env.fs(),
                   {{"sitemap.xml", "new xml"}, {"sitemap.txt", "new txt"}});
  EXPECT_EQ("new xml", env.Get("sitemap.xml"));
  EXPECT_EQ("new txt", env.Get("sitemap.txt"));
  auto entries = env.fs().ListFolder("");
  EXPECT_EQ(2u, entries->size());  // no temporary file left behind
}

TYPED_TEST(FileSystemContract, AFailureBeforeTheRenamesKeepsEveryOldOutput) {
  auto& env = this->env_;
  env.Put("sitemap.xml", "old xml");
  env.Put("sitemap.txt", "old txt");
  EXPECT_THROW(
      WriteOutputFiles(
          env.fs(), {{"sitemap.xml", "new xml"}, {"sitemap.txt", "new txt"}},
          [] {
            // The hook throws, so neither target is replaced and the listing still shows just the
            // two old files.
            throw Failure(FailureKind::kStreamWriteError, "Stream write error");
          }),
      Failure);
  EXPECT_EQ("old xml", env.Get("sitemap.xml"));
  EXPECT_EQ("old txt", env.Get("sitemap.txt"));
  EXPECT_EQ(2u, env.fs().ListFolder("")->size());
}

TYPED_TEST(FileSystemContract, AFolderCannotBeReplaced) {
  auto& env = this->env_;
  // sitemap.txt is a folder, so the second output cannot take its place.
  env.Put("sitemap.txt/inner", "x");
  env.Put("sitemap.xml", "old xml");
  try {
    WriteOutputFiles(env.fs(),
                     {{"sitemap.xml", "new"}, {"sitemap.txt", "new"}});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
    EXPECT_EQ("Cannot create file sitemap.txt", f.message());
  }
  EXPECT_EQ("old xml", env.Get("sitemap.xml"));  // the first stays old too
  EXPECT_EQ(2u, env.fs().ListFolder("")->size());
}

// The failure reported is the one the first failing file gives, and no
// file of the others is left.
TYPED_TEST(FileSystemContract, TheFirstFileThatFailsIsTheOneReported) {
  auto& env = this->env_;
  // Two targets are folders. The failure reported is the one for sitemap-2.xml, because it comes
  // earlier in the list than sitemap.txt.
  env.Put("sitemap-2.xml/inner", "x");
  env.Put("sitemap.txt/inner", "x");
  env.Put("sitemap.xml", "old xml");
  try {
    std::vector<OutputFile> files;
    files.emplace_back("sitemap-1.xml", std::string(1 << 20, 'x'));
    files.emplace_back("sitemap-2.xml", "2");
    files.emplace_back("sitemap-3.xml", "3");
    files.emplace_back("sitemap.xml", "index");
    files.emplace_back("sitemap.txt", "report");
    WriteOutputFiles(env.fs(), files);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ("Cannot create file sitemap-2.xml", f.message());
  }
  EXPECT_EQ("old xml", env.Get("sitemap.xml"));
  // The three entries are the two folders and the old sitemap.xml. Neither sitemap-1.xml, nor
  // sitemap-3.xml, nor any temporary file is left.
  EXPECT_EQ(3u, env.fs().ListFolder("")->size());
}

TEST(TemporaryFileName, IsRecognisedAndNothingElseIs) {
  // A dot goes before the base name, and ".quillon-tmp-" and the suffix go after it, while the
  // folder part is kept.
  EXPECT_EQ(".sitemap.xml.quillon-tmp-a1B2c3",
            TemporaryFileName("sitemap.xml", "a1B2c3"));
  EXPECT_EQ("out/.report.json.quillon-tmp-a1B2c3",
            TemporaryFileName("out/report.json", "a1B2c3"));
  for (const char* name :
       {".sitemap.xml.quillon-tmp-a1B2c3", ".report.json.quillon-tmp-000000",
        // The names earlier versions gave.
        ".sitemap.xml.Ab3dE9", ".sitemap.txt.000000",
        ".sitemap-12.xml.zzZzzz"}) {
    // Besides that form, a dot, a sitemap name, a dot and six letters or digits are also accepted.
    // Not every six-letter word counts, though: backup is refused.
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
  }
  for (const char* name :
       {"sitemap.xml", ".sitemap.xml", "sitemap.xml.quillon-tmp-a1B2c3",
        ".sitemap.xml.quillon-tmp-a1B2c", ".sitemap.xml.quillon-tmp-a1B2c!",
        ".quillon-tmp-a1B2c3", ".sitemap.xml.backup", ".sitemap.xml.Backup",
        ".page.htm.Ab3dE9", ".sitemap.xml.Ab3dE", ".Sitemap.xml.Ab3dE9",
        ".sitemap-x.xml.Ab3dE9", ""}) {
    // The cases refused here include a missing leading dot, an empty base name, a five-character
    // suffix, a character that is not alphanumeric, a capitalised name, a non-sitemap name and a
    // non-digit after the hyphen.
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
  }
}

}  // namespace
}  // namespace quillon
