// What only the real file system on POSIX can show: special files,
// symbolic links, permissions.
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_writer.h"
#include "platform/site_folder.h"
#include "platform/site_tree.h"
#include "platform/temp_dir_testing.h"
#include "text/failure.h"

namespace quillon {
namespace {

namespace stdfs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Builds an absolute path under the temporary folder, so that files can be set up without going
  // through the FileSystem, whose calls take paths relative to that same folder.
  std::string At(const std::string& name) { return dir_.path() + "/" + name; }
  ScopedTempDir dir_;
  // This works because members are initialised in declaration order, so dir_ already exists when
  // its path is taken here.
  std::unique_ptr<FileSystem> fs_ = NewFileSystem(dir_.path());
};

// Lists the folder through the file system under test and returns the kind of the named entry. If
// the entry is not listed, the test fails through ADD_FAILURE even where kOther was expected.
EntryKind KindOf(FileSystem& fs, const std::string& dir,
                 const std::string& name) {
  const auto entries = fs.ListFolder(dir);
  for (const DirEntry& e : *entries) {
    if (e.name == name) return e.kind;
  }
  ADD_FAILURE() << name << " not listed";
  return EntryKind::kOther;
}

TEST_F(PosixFileSystemTest, SpecialFilesAndLinksAreKnownByWhatTheyLeadTo) {
  // Each link below is judged by its target: links whose target lies inside the site root count as
  // that target's kind, and links that loop, dangle or resolve outside the root count as kOther.
  Spit(At("page.htm"), "p");
  stdfs::create_directory(At("sub"));
  ASSERT_EQ(0, ::mkfifo(At("fifo.htm").c_str(), 0644));
  stdfs::create_symlink("page.htm", At("link.htm"));
  stdfs::create_directory_symlink("sub", At("linkdir"));
  stdfs::create_symlink("loop.htm", At("loop.htm"));
  stdfs::create_symlink("missing.htm", At("dangling.htm"));
  // This points back at the site root, which lies inside the site, so it counts as a folder even
  // though it forms a cycle.
  stdfs::create_directory_symlink("..", At("sub/up"));  // a loop inside
  ScopedTempDir outside;
  Spit(outside.path() + "/secret.htm", "secret");
  stdfs::create_symlink(outside.path() + "/secret.htm", At("out.htm"));
  stdfs::create_directory_symlink(outside.path(), At("outdir"));
  stdfs::create_directory_symlink("..", At("parent"));  // leaves the site

  // A FIFO is neither a file nor a folder.
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "fifo.htm"));
  EXPECT_EQ(EntryKind::kFile, KindOf(*fs_, "", "link.htm"));
  EXPECT_EQ(EntryKind::kFolder, KindOf(*fs_, "", "linkdir"));
  // A link to itself cannot be resolved.
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "loop.htm"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "dangling.htm"));
  EXPECT_EQ(EntryKind::kFolder, KindOf(*fs_, "sub", "up"));
  // These absolute links point into another temporary folder. Their targets exist, but they
  // resolve outside the root, so they are kOther.
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "out.htm"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "outdir"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "parent"));

  // SiteFolder takes backslash-separated paths.
  SiteFolder site(*fs_);
  // Going through the in-site cycle twice still reaches the page, so folders reached by way of
  // sub/up are walked as ordinary folders.
  EXPECT_TRUE(site.FileExists("sub\\up\\sub\\up\\page.htm"));
  EXPECT_FALSE(site.FileExists("fifo.htm"));
  // Since parent is kOther, nothing is reached through it, not even a file that exists on disk.
  EXPECT_FALSE(site.FileExists("parent\\secret.htm"));
}

// The read has to fail at once, before anything waits for a writer on the FIFO. The message
// carries a numeric code, and the cause gives the reason in words.
TEST_F(PosixFileSystemTest, AFifoThatTakesAPagesPlaceIsNotWaitedFor) {
  ASSERT_EQ(0, ::mkfifo(At("page.htm").c_str(), 0644));
  try {
    ReadBuffer buffer;
    fs_->ReadFile("page.htm", buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kInOutError, f.kind());
    EXPECT_EQ("I/O error 22", f.message());
    EXPECT_EQ("not a regular file", f.cause());
  }
}

TEST_F(PosixFileSystemTest, ReadErrorsNameTheirCause) {
  stdfs::create_directory(At("dir.htm"));
  try {
    ReadBuffer buffer;
    fs_->ReadFile("dir.htm", buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    // A folder in a page's place is reported as access denied, not as not found.
    EXPECT_EQ("File access denied", f.message());
  }
  Spit(At("file"), "x");
  try {
    ReadBuffer buffer;
    // The path goes through a regular file, which is reported as an invalid filename.
    fs_->ReadFile("file/x.htm", buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ("Invalid filename", f.message());
  }
  // Root is not held back by permission bits, so a mode of 0 would not stop the read and this part
  // only runs for other users.
  if (::geteuid() != 0) {
    Spit(At("locked.htm"), "x");
    ::chmod(At("locked.htm").c_str(), 0);
    try {
      ReadBuffer buffer;
      fs_->ReadFile("locked.htm", buffer);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ("File access denied", f.message());
      // file() holds the name relative to the root, as it was passed in.
      EXPECT_EQ("locked.htm", f.file());
    }
  }
}

// When an existing output cannot be replaced, the call reports a create error and the old contents
// stay.
TEST_F(PosixFileSystemTest, AReadOnlyOutputIsLeftAlone) {
  Spit(At("sitemap.xml"), "old");
  ::chmod(At("sitemap.xml").c_str(), 0444);
  try {
    WriteOutputFiles(*fs_, {{"sitemap.xml", "new"}});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
    EXPECT_EQ("Cannot create file sitemap.xml", f.message());
  }
  EXPECT_EQ("old", Slurp(At("sitemap.xml")));
}

TEST_F(PosixFileSystemTest, NewOutputsArePublishable) {
  WriteOutputFiles(*fs_, {{"sitemap.xml", "new"}});
  // The umask can only be read by setting it, so some value is set and the old mask is put back on
  // the next line.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(0, ::stat(At("sitemap.xml").c_str(), &st));
  // New outputs get 0666 less the process umask. For example, a umask of 022 gives 0644, which
  // others can read.
  EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
}

// An output in another folder (the JSON report, named relative to where the
// program was started) is staged with the site's outputs: when one of them
// fails, none is replaced and no temporary file stays behind.
TEST_F(PosixFileSystemTest, AnOutputElsewhereIsStagedWithTheOthers) {
  stdfs::create_directory(At("site"));
  stdfs::create_directory(At("out"));
  Spit(At("site/sitemap.xml"), "old xml");
  Spit(At("out/report.json"), "old report");
  // There are two roots here: one file system for the site and one for the folder above it, which
  // holds out/report.json.
  auto site = NewFileSystem(At("site"));
  auto here = NewFileSystem(dir_.path());
  std::vector<OutputFile> files;
  files.emplace_back("sitemap.xml", "new xml");
  files.emplace_back("out/report.json", "new report");
  // fs chooses the file system that resolves this output's name. Without it, the name would be
  // resolved in the site passed to WriteOutputFiles.
  files.back().fs = here.get();
  // The hook throws, and the checks below show that it runs before any target is replaced.
  EXPECT_THROW(WriteOutputFiles(*site, files,
                                [] {
                                  throw Failure(FailureKind::kStreamWriteError,
                                                "Stream write error", "");
                                }),
               Failure);
  EXPECT_EQ("old xml", Slurp(At("site/sitemap.xml")));
  EXPECT_EQ("old report", Slurp(At("out/report.json")));
  // Only report.json is left in out, so the temporary file staged through the other file system
  // was removed as well.
  EXPECT_EQ(1u, here->ListFolder("out")->size());
  EXPECT_EQ(1u, site->ListFolder("")->size());
  // Without the hook, the same list replaces both targets.
  WriteOutputFiles(*site, files);
  EXPECT_EQ("new xml", Slurp(At("site/sitemap.xml")));
  EXPECT_EQ("new report", Slurp(At("out/report.json")));
  // A full path names the file itself.
  files.back().name = At("out/full.json");
  WriteOutputFiles(*site, files);
  EXPECT_EQ("new report", Slurp(At("out/full.json")));
  // out now holds report.json and full.json.
  EXPECT_EQ(2u, here->ListFolder("out")->size());
}

// A text made as it is written: every piece lands, and when making one
// fails, nothing of the file stays and the old file is left alone.
TEST_F(PosixFileSystemTest, AnOutputMadeAsItIsWritten) {
  Spit(At("report.json"), "old");
  std::vector<OutputFile> files;
  // The text starts empty. The content comes from produce.
  files.emplace_back("report.json", OutputText());
  int made = 0;
  // produce fills one piece per call and returns false when there are no more. Here that gives
  // three pieces of 100000 bytes each, made of 'a', then 'b', then 'c'.
  files.back().produce = [&made](std::string& piece) {
    if (made == 3) return false;
    piece.assign(100000, static_cast<char>('a' + made++));
    return true;
  };
  WriteOutputFiles(*fs_, files);
  const std::string written = Slurp(At("report.json"));
  ASSERT_EQ(300000u, written.size());
  // The last byte is 'c', so the pieces were written in the order they were made.
  EXPECT_EQ('c', written.back());
  // This piece is set before the throw, and it must not reach the target.
  files.back().produce = [](std::string& piece) -> bool {
    piece = "x";
    throw Failure(FailureKind::kOutOfMemory, "Out of memory", "");
  };
  EXPECT_THROW(WriteOutputFiles(*fs_, files), Failure);
  EXPECT_EQ(written, Slurp(At("report.json")));
  // Only report.json is listed, so the temporary file was removed.
  EXPECT_EQ(1u, fs_->ListFolder("")->size());
}

TEST_F(PosixFileSystemTest, ASpecialFileIsWrittenDirectly) {
  // A device counts as special. A folder, a regular file and a missing path do not.
  EXPECT_TRUE(IsSpecialFile("/dev/null"));
  EXPECT_FALSE(IsSpecialFile(dir_.path()));
  Spit(At("plain"), "x");
  EXPECT_FALSE(IsSpecialFile(At("plain")));
  EXPECT_FALSE(IsSpecialFile(At("none")));
  int made = 0;
  // Returns true on the first three calls and false on the fourth.
  const auto three = [&made](std::string& piece) {
    piece = "piece";
    return ++made <= 3;
  };
  OpenSpecialFile("/dev/null")->Write(three);
  // Write calls the producer until it returns false, so it is called four times.
  EXPECT_EQ(4, made);
  try {
    OpenSpecialFile(At("none/x"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    // The message names the full path, and the cause is the system's error text.
    EXPECT_EQ("Cannot create file " + At("none/x"), f.message());
    EXPECT_EQ("No such file or directory", f.cause());
  }
}

// Opening a FIFO for writing with no reader fails instead of blocking.
TEST_F(PosixFileSystemTest, AFifoThatNoProcessReadsFailsAtOnce) {
  ASSERT_EQ(0, ::mkfifo(At("fifo").c_str(), 0600));
  try {
    OpenSpecialFile(At("fifo"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
    EXPECT_EQ("no process reads the FIFO", f.cause());
  }
  // With a reader it is opened, and written once the writer is ready.
  const int reader = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  // The reader was opened with O_NONBLOCK so that its own open returns without waiting for a
  // writer.
  ASSERT_GE(reader, 0);
  std::unique_ptr<SpecialFile> fifo = OpenSpecialFile(At("fifo"));
  bool once = false;
  fifo->Write([&once](std::string& piece) {
    piece = "json";
    // std::exchange returns the old value. The first call sees false and returns true, the second
    // sees true and returns false, so exactly one piece is written.
    return !std::exchange(once, true);
  });
  // The buffer is zeroed, so the four bytes read are followed by a NUL when the std::string is
  // built from it.
  char bytes[8] = {};
  EXPECT_EQ(4, ::read(reader, bytes, sizeof bytes));
  EXPECT_EQ("json", std::string(bytes));
  ::close(reader);
}

// Paths are resolved before they are compared. Trailing slashes, "." and ".." and symlinks are
// followed, the folder itself counts as inside, and a missing path is not.
TEST_F(PosixFileSystemTest, FoldersInsideTheSiteFolderByAnyPath) {
  stdfs::create_directories(At("site/docs"));
  stdfs::create_directories(At("other"));
  stdfs::create_directory_symlink("site/docs", At("to-docs"));
  const std::string site = At("site");
  struct Case {
    std::string folder;
    bool inside;
  } cases[] = {
      {site, true},
      {site + "/", true},
      {site + "/docs", true},
      {site + "/docs/..", true},
      {At("other/../site/./docs"), true},
      {At("to-docs"), true},
      {At("other"), false},
      {dir_.path(), false},
      {At("site/missing"), false},
      {At("sitex"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, LiesInsideFolder(c.folder, site)) << c.folder;
  }
  // Every folder lies inside the filesystem root.
  EXPECT_TRUE(LiesInsideFolder(site, "/"));
}

// Folders whose names start with a dot are skipped, each real folder is walked once even when
// links reach it again, and the link to /usr outside the site is not followed.
TEST_F(PosixFileSystemTest, TheSiteTreeIsWalkedOnceWithoutHiddenFolders) {
  stdfs::create_directories(At("Docs/sub"));
  stdfs::create_directories(At(".git/x"));
  stdfs::create_directories(At("_build"));
  for (const char* name : {"index.html", "Docs/A.HTM", "Docs/b.htm",
                           "Docs/c.php", "Docs/sub/d.html", ".git/x/e.html",
                           ".hidden.html", "picture.png", "Docs/f.html~"}) {
    Spit(At(name), "x");
  }
  // A link that loops, a link to a folder inside, a link out of the site.
  stdfs::create_directory_symlink("..", At("Docs/sub/up"));
  stdfs::create_directory_symlink("Docs/sub", At("_build/sub"));
  stdfs::create_directory_symlink("/usr", At("usr"));
  std::vector<std::string> names;
  // The filter gets the bare file name, not its path, and returns whether to keep it.
  const SiteFileList listed = ListSiteFiles(*fs_, [&](std::string_view name) {
    names.emplace_back(name);
    // The extension after the last dot is compared case-sensitively, so A.HTM, f.html~ and
    // picture.png are refused.
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos &&
           (name.substr(dot) == ".htm" || name.substr(dot) == ".html" ||
            name.substr(dot) == ".php");
  });
  std::vector<std::string_view> files;
  for (const StoredString& path : listed.paths) files.push_back(path.view());
  // Docs/sub is walked once, under whichever path met it first.
  ASSERT_EQ(5u, files.size());
  EXPECT_EQ(".hidden.html", files[0]);  // only folders are hidden
  EXPECT_EQ("Docs/b.htm", files[1]);
  EXPECT_EQ("Docs/c.php", files[2]);
  EXPECT_TRUE(files[3] == "Docs/sub/d.html" || files[3] == "_build/sub/d.html")
      << files[3];
  EXPECT_EQ("index.html", files[4]);
  // d.html is offered to the filter only once, although Docs/sub can be reached through _build/sub
  // and through the up loop.
  EXPECT_EQ(std::count(names.begin(), names.end(), "d.html"), 1);
}

}  // namespace
}  // namespace quillon
