// One contract for both file systems, then what only the real one can show.
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/fake_file_system.h"
#include "platform/output_writer.h"
#include "platform/site_folder.h"
#include "platform/site_tree.h"
#include "platform/threads.h"
#include "text/failure.h"

namespace quillon {
namespace {

namespace stdfs = std::filesystem;

// A fresh temporary folder, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern =
        (stdfs::temp_directory_path() / "quillon-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScopedTempDir() {
    std::error_code ec;
    stdfs::permissions(path_, stdfs::perms::owner_all,
                       stdfs::perm_options::add, ec);
    stdfs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each implementation with a way to put a file in place beforehand.
struct FakeEnv {
  FakeFileSystem fake;
  FileSystem& fs() { return fake; }
  void Put(const std::string& path, const std::string& bytes) {
    fake.AddFile(path, bytes, 1000);
  }
  std::string Get(const std::string& path) { return fake.Contents(path); }
  bool Has(const std::string& path) { return fake.Has(path); }
};

struct PosixEnv {
  ScopedTempDir dir;
  std::unique_ptr<FileSystem> posix = NewPosixFileSystem(dir.path());
  FileSystem& fs() { return *posix; }
  void Put(const std::string& path, const std::string& bytes) {
    Spit(dir.path() + "/" + path, bytes);
    const struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, (dir.path() + "/" + path).c_str(), times, 0);
  }
  std::string Get(const std::string& path) { return Slurp(dir.path() + "/" + path); }
  bool Has(const std::string& path) { return stdfs::exists(dir.path() + "/" + path); }
};

template <typename Env>
class FileSystemContract : public ::testing::Test {
 protected:
  Env env_;
};
using Envs = ::testing::Types<FakeEnv, PosixEnv>;
TYPED_TEST_SUITE(FileSystemContract, Envs);

TYPED_TEST(FileSystemContract, ListsReadsAndStats) {
  auto& env = this->env_;
  env.Put("Page.htm", "a\r\nb");
  env.Put("Sub/x.html", "");
  auto entries = env.fs().ListFolder("");
  ASSERT_TRUE(entries.has_value());
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(2u, entries->size());
  EXPECT_EQ("Page.htm", (*entries)[0].name);
  EXPECT_EQ(EntryKind::kFile, (*entries)[0].kind);
  EXPECT_EQ("Sub", (*entries)[1].name);
  EXPECT_EQ(EntryKind::kFolder, (*entries)[1].kind);
  EXPECT_FALSE(env.fs().ListFolder("Nothing").has_value());

  ReadBuffer buffer;
  EXPECT_EQ(1000, env.fs().ReadFile("Page.htm", buffer));
  EXPECT_EQ("a\r\nb", buffer.view());
  env.Put("Empty.htm", "");
  env.fs().ReadFile("Empty.htm", buffer);  // the buffer is reused
  EXPECT_EQ("", buffer.view());
  EXPECT_EQ(1000, env.fs().ModificationTime("Page.htm"));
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
    EXPECT_EQ("gone.htm", f.file());
  }
}

TYPED_TEST(FileSystemContract, OutputsReplaceTheirTargetsTogether) {
  auto& env = this->env_;
  env.Put("sitemap.xml", "old xml");
  WriteOutputFiles(env.fs(), {{"sitemap.xml", "new xml"}, {"sitemap.txt", "new txt"}});
  EXPECT_EQ("new xml", env.Get("sitemap.xml"));
  EXPECT_EQ("new txt", env.Get("sitemap.txt"));
  auto entries = env.fs().ListFolder("");
  EXPECT_EQ(2u, entries->size());  // no temporary file left behind
}

TYPED_TEST(FileSystemContract, AFailureBeforeTheRenamesKeepsEveryOldOutput) {
  auto& env = this->env_;
  env.Put("sitemap.xml", "old xml");
  env.Put("sitemap.txt", "old txt");
  EXPECT_THROW(WriteOutputFiles(env.fs(),
                                {{"sitemap.xml", "new xml"},
                                 {"sitemap.txt", "new txt"}},
                                [] {
                                  throw Failure(FailureKind::kStreamWriteError,
                                                "Stream write error");
                                }),
               Failure);
  EXPECT_EQ("old xml", env.Get("sitemap.xml"));
  EXPECT_EQ("old txt", env.Get("sitemap.txt"));
  EXPECT_EQ(2u, env.fs().ListFolder("")->size());
}

TYPED_TEST(FileSystemContract, AFolderCannotBeReplaced) {
  auto& env = this->env_;
  env.Put("sitemap.txt/inner", "x");
  env.Put("sitemap.xml", "old xml");
  try {
    WriteOutputFiles(env.fs(), {{"sitemap.xml", "new"}, {"sitemap.txt", "new"}});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
    EXPECT_EQ("Cannot create file sitemap.txt", f.message());
  }
  EXPECT_EQ("old xml", env.Get("sitemap.xml"));  // the first stays old too
  EXPECT_EQ(2u, env.fs().ListFolder("")->size());
}

// The files are written on two threads, or on one; the failure reported is
// still the one the first failing file gives, and no file of the others is
// left.
TYPED_TEST(FileSystemContract, TheFirstFileThatFailsIsTheOneReported) {
  auto& env = this->env_;
  env.Put("sitemap-2.xml/inner", "x");
  env.Put("sitemap.txt/inner", "x");
  env.Put("sitemap.xml", "old xml");
  // Large enough for the second thread to be used by default.
  const std::string large(1 << 20, 'x');
  for (const ThreadUse threads :
       {ThreadUse::kAuto, ThreadUse::kAlways, ThreadUse::kOff}) {
    // Rounds for the threads' interleavings; one thread has just one.
    const int rounds = threads == ThreadUse::kOff ? 1 : 20;
    for (int round = 0; round < rounds; ++round) {
      try {
        std::vector<OutputFile> files;
        files.emplace_back("sitemap-1.xml", large);
        files.emplace_back("sitemap-2.xml", "2");
        files.emplace_back("sitemap-3.xml", large);
        files.emplace_back("sitemap.xml", "index");
        files.emplace_back("sitemap.txt", "report");
        WriteOutputFiles(env.fs(), files, {}, {}, threads);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& f) {
        EXPECT_EQ("Cannot create file sitemap-2.xml", f.message());
      }
      EXPECT_EQ("old xml", env.Get("sitemap.xml"));
      EXPECT_EQ(3u, env.fs().ListFolder("")->size());
    }
  }
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) { return dir_.path() + "/" + name; }
  ScopedTempDir dir_;
  std::unique_ptr<FileSystem> fs_ = NewPosixFileSystem(dir_.path());
};

EntryKind KindOf(FileSystem& fs, const std::string& dir, const std::string& name) {
  const auto entries = fs.ListFolder(dir);
  for (const DirEntry& e : *entries) {
    if (e.name == name) return e.kind;
  }
  ADD_FAILURE() << name << " not listed";
  return EntryKind::kOther;
}

TEST_F(PosixFileSystemTest, SpecialFilesAndLinksAreKnownByWhatTheyLeadTo) {
  Spit(At("page.htm"), "p");
  stdfs::create_directory(At("sub"));
  ASSERT_EQ(0, ::mkfifo(At("fifo.htm").c_str(), 0644));
  stdfs::create_symlink("page.htm", At("link.htm"));
  stdfs::create_directory_symlink("sub", At("linkdir"));
  stdfs::create_symlink("loop.htm", At("loop.htm"));
  stdfs::create_symlink("missing.htm", At("dangling.htm"));
  stdfs::create_directory_symlink("..", At("sub/up"));     // a loop inside
  ScopedTempDir outside;
  Spit(outside.path() + "/secret.htm", "secret");
  stdfs::create_symlink(outside.path() + "/secret.htm", At("out.htm"));
  stdfs::create_directory_symlink(outside.path(), At("outdir"));
  stdfs::create_directory_symlink("..", At("parent"));     // leaves the site

  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "fifo.htm"));
  EXPECT_EQ(EntryKind::kFile, KindOf(*fs_, "", "link.htm"));
  EXPECT_EQ(EntryKind::kFolder, KindOf(*fs_, "", "linkdir"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "loop.htm"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "dangling.htm"));
  EXPECT_EQ(EntryKind::kFolder, KindOf(*fs_, "sub", "up"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "out.htm"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "outdir"));
  EXPECT_EQ(EntryKind::kOther, KindOf(*fs_, "", "parent"));

  SiteFolder site(*fs_);
  EXPECT_TRUE(site.FileExists("sub\\up\\sub\\up\\page.htm"));
  EXPECT_FALSE(site.FileExists("fifo.htm"));
  EXPECT_FALSE(site.FileExists("parent\\secret.htm"));
}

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
    EXPECT_EQ("File access denied", f.message());
  }
  Spit(At("file"), "x");
  try {
    ReadBuffer buffer;
    fs_->ReadFile("file/x.htm", buffer);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ("Invalid filename", f.message());
  }
  if (::geteuid() != 0) {
    Spit(At("locked.htm"), "x");
    ::chmod(At("locked.htm").c_str(), 0);
    try {
      ReadBuffer buffer;
      fs_->ReadFile("locked.htm", buffer);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ("File access denied", f.message());
      EXPECT_EQ("locked.htm", f.file());
    }
  }
}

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
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(0, ::stat(At("sitemap.xml").c_str(), &st));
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
  auto site = NewPosixFileSystem(At("site"));
  auto here = NewPosixFileSystem(dir_.path());
  std::vector<OutputFile> files;
  files.emplace_back("sitemap.xml", "new xml");
  files.emplace_back("out/report.json", "new report");
  files.back().fs = here.get();
  EXPECT_THROW(WriteOutputFiles(*site, files, [] {
                 throw Failure(FailureKind::kStreamWriteError,
                               "Stream write error", "");
               }),
               Failure);
  EXPECT_EQ("old xml", Slurp(At("site/sitemap.xml")));
  EXPECT_EQ("old report", Slurp(At("out/report.json")));
  EXPECT_EQ(1u, here->ListFolder("out")->size());
  EXPECT_EQ(1u, site->ListFolder("")->size());
  WriteOutputFiles(*site, files);
  EXPECT_EQ("new xml", Slurp(At("site/sitemap.xml")));
  EXPECT_EQ("new report", Slurp(At("out/report.json")));
  // A full path names the file itself.
  files.back().name = At("out/full.json");
  WriteOutputFiles(*site, files);
  EXPECT_EQ("new report", Slurp(At("out/full.json")));
  EXPECT_EQ(2u, here->ListFolder("out")->size());
}

// A text made as it is written: every piece lands, and when making one
// fails, nothing of the file stays and the old file is left alone.
TEST_F(PosixFileSystemTest, AnOutputMadeAsItIsWritten) {
  Spit(At("report.json"), "old");
  std::vector<OutputFile> files;
  files.emplace_back("report.json", OutputText());
  int made = 0;
  files.back().produce = [&made](std::string& piece) {
    if (made == 3) return false;
    piece.assign(100000, static_cast<char>('a' + made++));
    return true;
  };
  WriteOutputFiles(*fs_, files);
  const std::string written = Slurp(At("report.json"));
  ASSERT_EQ(300000u, written.size());
  EXPECT_EQ('c', written.back());
  files.back().produce = [](std::string& piece) -> bool {
    piece = "x";
    throw Failure(FailureKind::kOutOfMemory, "Out of memory", "");
  };
  EXPECT_THROW(WriteOutputFiles(*fs_, files), Failure);
  EXPECT_EQ(written, Slurp(At("report.json")));
  EXPECT_EQ(1u, fs_->ListFolder("")->size());
}

TEST_F(PosixFileSystemTest, ASpecialFileIsWrittenDirectly) {
  EXPECT_TRUE(IsSpecialFile("/dev/null"));
  EXPECT_FALSE(IsSpecialFile(dir_.path()));
  Spit(At("plain"), "x");
  EXPECT_FALSE(IsSpecialFile(At("plain")));
  EXPECT_FALSE(IsSpecialFile(At("none")));
  int made = 0;
  const auto three = [&made](std::string& piece) {
    piece = "piece";
    return ++made <= 3;
  };
  WriteSpecialFile("/dev/null", three);
  EXPECT_EQ(4, made);
  try {
    WriteSpecialFile(At("none/x"), three);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ("Cannot create file " + At("none/x"), f.message());
  }
}

TEST_F(PosixFileSystemTest, TheSiteTreeIsWalkedOnceWithoutHiddenFolders) {
  stdfs::create_directories(At("Docs/sub"));
  stdfs::create_directories(At(".git/x"));
  stdfs::create_directories(At("_build"));
  for (const char* name : {"index.html", "Docs/A.HTM", "Docs/b.htm", "Docs/c.php",
                           "Docs/sub/d.html", ".git/x/e.html", ".hidden.html",
                           "picture.png", "Docs/f.html~"}) {
    Spit(At(name), "x");
  }
  // A link that loops, a link to a folder inside, a link out of the site.
  stdfs::create_directory_symlink("..", At("Docs/sub/up"));
  stdfs::create_directory_symlink("Docs/sub", At("_build/sub"));
  stdfs::create_directory_symlink("/usr", At("usr"));
  std::vector<std::string> names;
  const auto files = ListSiteFiles(*fs_, [&](std::string_view name) {
    names.emplace_back(name);
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos &&
           (name.substr(dot) == ".htm" || name.substr(dot) == ".html" ||
            name.substr(dot) == ".php");
  });
  // Docs/sub is walked once, under whichever path met it first.
  ASSERT_EQ(5u, files.size());
  EXPECT_EQ(".hidden.html", files[0]);  // only folders are hidden
  EXPECT_EQ("Docs/b.htm", files[1]);
  EXPECT_EQ("Docs/c.php", files[2]);
  EXPECT_TRUE(files[3] == "Docs/sub/d.html" || files[3] == "_build/sub/d.html")
      << files[3];
  EXPECT_EQ("index.html", files[4]);
  EXPECT_EQ(std::count(names.begin(), names.end(), "d.html"), 1);
}


TEST(TemporaryFileName, IsRecognisedAndNothingElseIs) {
  EXPECT_EQ(".sitemap.xml.quillon-tmp-a1B2c3",
            TemporaryFileName("sitemap.xml", "a1B2c3"));
  EXPECT_EQ("out/.report.json.quillon-tmp-a1B2c3",
            TemporaryFileName("out/report.json", "a1B2c3"));
  for (const char* name : {".sitemap.xml.quillon-tmp-a1B2c3",
                           ".report.json.quillon-tmp-000000",
                           // The names earlier versions gave.
                           ".sitemap.xml.Ab3dE9", ".sitemap.txt.000000",
                           ".sitemap-12.xml.zzZzzz"}) {
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
  }
  for (const char* name : {"sitemap.xml", ".sitemap.xml", "sitemap.xml.quillon-tmp-a1B2c3",
                           ".sitemap.xml.quillon-tmp-a1B2c", ".sitemap.xml.quillon-tmp-a1B2c!",
                           ".quillon-tmp-a1B2c3", ".sitemap.xml.backup",
                           ".sitemap.xml.Backup",
                           ".page.htm.Ab3dE9", ".sitemap.xml.Ab3dE", ".Sitemap.xml.Ab3dE9",
                           ".sitemap-x.xml.Ab3dE9", ""}) {
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
  }
}

}  // namespace
}  // namespace quillon
