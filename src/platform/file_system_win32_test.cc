// What only the real file system on Windows can show: device names, the
// read-only attribute, names outside the system code page.
#include "platform/file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/collation.h"
#include "platform/output_writer.h"
#include "platform/process.h"
#include "platform/site_folder.h"
#include "platform/temp_dir_testing.h"
#include "platform/wide_text_win32.h"
#include "text/failure.h"

namespace quillon {
namespace {

// A path under which Windows takes a device name as a file name.
std::wstring VerbatimPath(const std::string& folder, const std::string& name) {
  // The "\\?\" prefix makes Windows take the path as written, without turning reserved names into
  // devices. Such a path accepts only backslashes, so any "/" from the folder is converted on the
  // next line.
  std::wstring path = L"\\\\?\\" + ToWide(folder + "\\" + name);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Writes the three bytes "<p>" under `name` through a verbatim path, so a reserved name such as
// "nul.htm" becomes an ordinary file on disk. A plain path would reach the device instead. Only
// the open is checked; the write's result is not.
void PutVerbatim(const std::string& folder, const std::string& name) {
  const std::wstring path = VerbatimPath(folder, name);
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT here returns from this helper only, and the calling test goes on with its next
  // name.
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << name;
  DWORD written = 0;
  ::WriteFile(file, "<p>", 3, &written, nullptr);
  ::CloseHandle(file);
}

class Win32FileSystemTest : public ::testing::Test {
 protected:
  // Joins with "/". The Win32 helpers in this file that need backslashes convert the path
  // themselves.
  std::string At(const std::string& name) { return dir_.path() + "/" + name; }
  bool Listed(const std::string& name) {
    // Lists the top of the folder afresh on each call, so entries made after fs_ was created are
    // seen.
    const auto entries = fs_->ListFolder("");
    return std::any_of(entries->begin(), entries->end(),
                       [&](const DirEntry& e) { return e.name == name; });
  }
  EntryKind KindOf(const std::string& name) {
    const auto entries = fs_->ListFolder("");
    for (const DirEntry& e : *entries) {
      if (e.name == name) return e.kind;
    }
    // An absent name records a failure but still answers kOther, so a test expecting kOther cannot
    // pass silently for a name that was never listed.
    ADD_FAILURE() << name << " not listed";
    return EntryKind::kOther;
  }
  // dir_ is declared before fs_, so it is constructed first and its path exists when fs_'s
  // initializer calls NewFileSystem.
  ScopedTempDir dir_;
  std::unique_ptr<FileSystem> fs_ = NewFileSystem(dir_.path());
};

// The devices cover mixed case, extensions, no extension, a space before the dot and "conin$". The
// files only resemble device names and must stay ordinary pages.
TEST_F(Win32FileSystemTest, DeviceNamesAreNeverOpened) {
  const char* const devices[] = {"nul.htm",  "CON.html",  "aux",
                                 "Prn.php",  "com1.htm",  "LPT9.htm",
                                 "nul .htm", "conin$.htm"};
  const char* const files[] = {"console.htm", "com10.htm", "lpt0.htm",
                               "nul_.htm", "xnul.htm"};
  for (const char* name : devices) PutVerbatim(dir_.path(), name);
  for (const char* name : files) PutVerbatim(dir_.path(), name);
  SiteFolder site(*fs_);
  for (const char* name : devices) {
    EXPECT_EQ(EntryKind::kOther, KindOf(name)) << name;
    EXPECT_FALSE(site.FileExists(name)) << name;
    ReadBuffer buffer;
    // A reserved name must make ReadFile throw rather than open the device.
    EXPECT_THROW(fs_->ReadFile(name, buffer), Failure) << name;
    EXPECT_EQ(std::nullopt, fs_->ModificationTime(name)) << name;
  }
  for (const char* name : files) {
    EXPECT_EQ(EntryKind::kFile, KindOf(name)) << name;
    EXPECT_EQ("<p>", site.ReadPage(name)) << name;
  }
  // Only a verbatim path removes them.
  for (const char* name : devices) {
    EXPECT_TRUE(::DeleteFileW(VerbatimPath(dir_.path(), name).c_str())) << name;
  }
}

TEST_F(Win32FileSystemTest, NamesOutsideTheCodePageSurvive) {
  // Cyrillic, Greek, Japanese and a character beyond the 16-bit range.
  const std::string names[] = {"\xD0\xA1\xD0\xB0\xD0\xB9\xD1\x82.htm",
                               "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.html",
                               "\xE6\x97\xA5\xE6\x9C\xAC.htm",
                               "\xF0\x9F\x98\x80.htm"};
  const std::string folder =
      "\xCE\xA6\xCE\xAC\xCE\xBA\xCE\xB5\xCE\xBB\xCE\xBF\xCF\x82";
  // Spit also makes the folder on the way to its first file, as the next line asserts.
  for (const std::string& name : names) Spit(At(folder + "/" + name), name);
  ASSERT_TRUE(IsFolder(At(folder)));
  std::unique_ptr<FileSystem> fs = NewFileSystem(At(folder));
  const auto entries = fs->ListFolder("");
  ASSERT_TRUE(entries.has_value());
  // The count must match exactly: a name lost or split in conversion would change it.
  EXPECT_EQ(std::size(names), entries->size());
  for (const std::string& name : names) {
    EXPECT_TRUE(std::any_of(entries->begin(), entries->end(),
                            [&](const DirEntry& e) { return e.name == name; }))
        << name;
    ReadBuffer buffer;
    fs->ReadFile(name, buffer);
    // Each file holds its own name as content, so a name that reached another file would fail
    // here.
    EXPECT_EQ(name, buffer.view());
  }
  WriteOutputFiles(*fs, {{"sitemap.txt", names[0]}});
  // Output written through WriteOutputFiles must also land under the non-ASCII folder with its
  // content intact.
  EXPECT_EQ(names[0], Slurp(At(folder + "/sitemap.txt")));
}

TEST_F(Win32FileSystemTest, AReadOnlyOutputIsLeftAlone) {
  Spit(At("sitemap.xml"), "old");
  ASSERT_TRUE(::SetFileAttributesW(ToWide(At("sitemap.xml")).c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  try {
    WriteOutputFiles(*fs_, {{"sitemap.xml", "new"}});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    // The failure is a create error, even though the file exists and only its attribute stops the
    // write.
    EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
    EXPECT_EQ("Cannot create file sitemap.xml", f.message());
  }
  EXPECT_EQ("old", Slurp(At("sitemap.xml")));
  // One entry left shows the failed write left no temporary file behind. The attribute is reset
  // afterwards, since Windows refuses to delete a read-only file.
  EXPECT_EQ(1u, fs_->ListFolder("")->size());
  ::SetFileAttributesW(ToWide(At("sitemap.xml")).c_str(),
                       FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FileSystemTest, ASecondLockWaitsForTheFirstButNotForever) {
  const std::chrono::seconds kLong(60);
  std::unique_ptr<FolderLock> first = fs_->LockFolder(kLong, {}).lock;
  ASSERT_NE(nullptr, first);
  // Another file system on the same folder, by another spelling of its path.
  std::string other = dir_.path() + "\\.";
  std::replace(other.begin(), other.end(), '/', '\\');
  std::unique_ptr<FileSystem> second_fs = NewFileSystem(other);
  // Not waited for at all, then for a second: the holder keeps it. (On
  // another thread: a mutex lets its own thread take it again.)
  std::thread([&] {
    FileSystem::LockResult none =
        second_fs->LockFolder(std::chrono::seconds(0), {});
    // A zero wait gives up at once and reports the lock as held elsewhere.
    EXPECT_EQ(nullptr, none.lock);
    EXPECT_TRUE(none.held_elsewhere);
    bool told = false;
    none = second_fs->LockFolder(std::chrono::seconds(1), [&] { told = true; });
    // The callback runs when the call has to wait, even if the wait then ends without the lock.
    EXPECT_TRUE(told);
    EXPECT_EQ(nullptr, none.lock);
    EXPECT_TRUE(none.held_elsewhere);
  }).join();
  // Atomics, since the waiting thread writes these while this thread reads them.
  std::atomic<bool> waited{false}, locked{false};
  std::thread second([&] {
    std::unique_ptr<FolderLock> lock =
        second_fs->LockFolder(kLong, [&] { waited = true; }).lock;
    locked = lock != nullptr;
  });
  while (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Once the second thread is waiting, it must not yet hold the lock while first is alive.
  EXPECT_FALSE(locked);
  // Releasing first lets the waiting thread take the lock. That lock is destroyed when the
  // thread's lambda returns, so join leaves the folder free.
  first.reset();
  second.join();
  EXPECT_TRUE(locked);
  // Free again: no waiting.
  bool waited_again = false;
  // With the lock free, it is taken without calling the wait callback.
  EXPECT_NE(nullptr, fs_->LockFolder(kLong, [&] { waited_again = true; }).lock);
  EXPECT_FALSE(waited_again);
}

TEST_F(Win32FileSystemTest, TemporaryFilesAreKnownForLeftovers) {
  const std::string temp = fs_->WriteTemporary("sitemap.xml", {"new"});
  EXPECT_TRUE(IsTemporaryFileName(temp)) << temp;
  // rfind at position 0 succeeds only for a prefix, so the name must start with
  // ".sitemap.xml.quillon-tmp-".
  EXPECT_EQ(0u, temp.rfind(".sitemap.xml.quillon-tmp-", 0)) << temp;
  // Two temporaries for the same output get distinct names, so both exist until cleanup.
  EXPECT_NE(temp, fs_->WriteTemporary("sitemap.xml", {"new"}));
  Spit(At("keep.htm"), "p");
  RemoveTemporaryLeftovers(*fs_);
  const auto entries = fs_->ListFolder("");
  // Both temporaries are removed and keep.htm stays, so exactly one entry remains.
  ASSERT_EQ(1u, entries->size());
  EXPECT_EQ("keep.htm", (*entries)[0].name);
}

TEST_F(Win32FileSystemTest, DevicesAreWrittenDirectly) {
  EXPECT_TRUE(IsSpecialFile("NUL"));
  // A device name counts as special even after a folder path and with an extension.
  EXPECT_TRUE(IsSpecialFile(dir_.path() + "\\con.txt"));
  EXPECT_FALSE(IsSpecialFile(dir_.path()));
  Spit(At("plain"), "x");
  EXPECT_FALSE(IsSpecialFile(At("plain")));
  // A path that does not exist is not special.
  EXPECT_FALSE(IsSpecialFile(At("none")));
  int made = 0;
  // Write calls the producer until it returns false. Here calls 1 to 3 return true; the fourth
  // makes made 4 and returns false, so made ends at 4.
  OpenSpecialFile("NUL")->Write([&made](std::string& piece) {
    piece = "piece";
    return ++made <= 3;
  });
  EXPECT_EQ(4, made);
  // A pipe that no process serves fails at once, saying why.
  try {
    OpenSpecialFile("\\\\.\\pipe\\quillon-nobody-reads-this");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
    // The cause must say why opening failed, not be left empty.
    EXPECT_FALSE(f.cause().empty());
  }
}

TEST_F(Win32FileSystemTest, FoldersInsideTheSiteFolderByAnyPath) {
  std::filesystem::create_directories(PathOf(At("site/docs")));
  std::filesystem::create_directory(PathOf(At("other")));
  const std::string site = At("site");
  EXPECT_TRUE(LiesInsideFolder(site, site));
  EXPECT_TRUE(LiesInsideFolder(At("site/docs"), site));
  // The path goes through ".." and spells the site folder in other case, yet still lies inside it.
  EXPECT_TRUE(LiesInsideFolder(At("other/../SITE/docs"), site));
  EXPECT_FALSE(LiesInsideFolder(At("other"), site));
  EXPECT_FALSE(LiesInsideFolder(dir_.path(), site));
  // A path that does not exist is not counted as inside, even under the site folder.
  EXPECT_FALSE(LiesInsideFolder(At("site/missing"), site));
}

// The JSON report, named by a full path in the Windows way, is staged with
// the site's outputs and written where the path says.
TEST_F(Win32FileSystemTest, AnOutputNamedByItsFullPath) {
  std::filesystem::create_directory(PathOf(At("site")));
  std::filesystem::create_directory(PathOf(At("out")));
  std::unique_ptr<FileSystem> site = NewFileSystem(At("site"));
  std::unique_ptr<FileSystem> here = NewFileSystem(dir_.path());
  std::string full = At("out/links.json");
  std::replace(full.begin(), full.end(), '/', '\\');
  std::vector<OutputFile> files;
  files.emplace_back("sitemap.xml", "xml");
  // The report's name is a full Windows path with backslashes.
  files.emplace_back(full, "report");
  // Setting fs sends this one output through `here`, while sitemap.xml goes through `site`.
  files.back().fs = here.get();
  WriteOutputFiles(*site, files);
  EXPECT_EQ("xml", Slurp(At("site/sitemap.xml")));
  EXPECT_EQ("report", Slurp(At("out/links.json")));
  // "out" holds only links.json, so no staged or temporary file was left beside it.
  EXPECT_EQ(1u, here->ListFolder("out")->size());
}

TEST_F(Win32FileSystemTest, AFolderIsNoPage) {
  std::filesystem::create_directory(PathOf(At("dir.htm")));
  try {
    ReadBuffer buffer;
    fs_->ReadFile("dir.htm", buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    // Reading a folder fails as access denied, and the failure names the file it was asked for.
    EXPECT_EQ("File access denied", f.message());
    EXPECT_EQ("dir.htm", f.file());
  }
}

// Creates a symbolic link; false when the system does not let this user.
bool Link(const std::string& link, const std::string& target, bool folder) {
  // The unprivileged flag lets a user without the symbolic-link privilege create links where the
  // system allows it; otherwise the call fails and Link returns false.
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  std::wstring wide_link = ToWide(link), wide_target = ToWide(target);
  std::replace(wide_link.begin(), wide_link.end(), L'/', L'\\');
  std::replace(wide_target.begin(), wide_target.end(), L'/', L'\\');
  return ::CreateSymbolicLinkW(wide_link.c_str(), wide_target.c_str(), flags) !=
         0;
}

TEST_F(Win32FileSystemTest, LinksAreFollowedOnlyInsideTheSite) {
  Spit(At("page.htm"), "p");
  Spit(At("sub/x.htm"), "x");
  ScopedTempDir outside;
  Spit(outside.path() + "/secret.htm", "secret");
  if (!Link(At("link.htm"), At("page.htm"), false)) {
    GTEST_SKIP() << "no symbolic links for this user";
  }
  // wine 8 makes such links but does not list them (links made on the
  // Unix side are listed, and followed as here).
  if (!std::filesystem::is_symlink(PathOf(At("link.htm"))) ||
      !Listed("link.htm")) {
    GTEST_SKIP() << "symbolic links are not listed here";
  }
  // The first link worked, so these must too; any failure now is an error, not a skip.
  ASSERT_TRUE(Link(At("linkdir"), At("sub"), true));
  ASSERT_TRUE(Link(At("out.htm"), outside.path() + "/secret.htm", false));
  ASSERT_TRUE(Link(At("outdir"), outside.path(), true));
  ASSERT_TRUE(Link(At("dangling.htm"), At("missing.htm"), false));

  EXPECT_EQ(EntryKind::kFile, KindOf("link.htm"));
  EXPECT_EQ(EntryKind::kFolder, KindOf("linkdir"));
  // Links that resolve outside the site folder are listed as kOther, as device names are.
  EXPECT_EQ(EntryKind::kOther, KindOf("out.htm"));
  EXPECT_EQ(EntryKind::kOther, KindOf("outdir"));
  SiteFolder site(*fs_);
  // A link to a missing file does not count as an existing page.
  EXPECT_FALSE(site.FileExists("dangling.htm"));  // wine does not list it
  ASSERT_TRUE(site.FileExists("link.htm"));
  EXPECT_EQ("p", site.ReadPage("link.htm"));
  // A page reached through a linked folder inside the site is found and read.
  ASSERT_TRUE(site.FileExists("linkdir\\x.htm"));
  EXPECT_EQ("x", site.ReadPage("linkdir\\x.htm"));
  EXPECT_FALSE(site.FileExists("out.htm"));
  // A page reached through a linked folder outside the site is not found, even though the target
  // exists.
  EXPECT_FALSE(site.FileExists("outdir\\secret.htm"));
}

TEST(Win32Process, OwnPathIsTheExecutable) {
  const std::string path = OwnExecutablePath();
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(".exe", path.substr(path.size() - 4));
  EXPECT_TRUE(std::filesystem::exists(PathOf(path))) << path;
  // On this platform '\' and ':' separate path parts, and '/' does not.
  EXPECT_TRUE(IsPathSeparator('\\'));
  EXPECT_TRUE(IsPathSeparator(':'));
  EXPECT_FALSE(IsPathSeparator('/'));
}

// The user's locale ignores letter case and orders letters as words are
// ordered; strings it calls equal are still told apart by their bytes.
TEST(Win32Collation, UserLocaleOrderWithByteTies) {
  const std::unique_ptr<Collation> collation = NewLocaleCollation();
  const auto less = [&](const std::string& a, const std::string& b) {
    // Orders strings by their sort keys, the way the collation is meant to be compared.
    return collation->SortKey(a) < collation->SortKey(b);
  };
  EXPECT_TRUE(less("apple.htm", "banana.htm"));
  EXPECT_TRUE(less("a.htm", "b.htm"));
  EXPECT_TRUE(less("b.htm", "c.htm"));
  // A control byte is not ignored: strings the locale could call equal still get different keys.
  EXPECT_NE(collation->SortKey("a\x01"), collation->SortKey("a"));
  // Two different byte strings get different keys, even where the locale could rank them alike.
  EXPECT_NE(collation->SortKey("\xE9"), collation->SortKey("\xC3\xA9"));
  // The same string always yields the same key, so equal names sort as ties.
  EXPECT_EQ(collation->SortKey("x.htm"), collation->SortKey("x.htm"));
}

}  // namespace
}  // namespace quillon
