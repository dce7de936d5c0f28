// Whole runs on the real file system while the site changes under them, and
// runs that are killed while they put their outputs in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/output_writer.h"
#include "run/run_driver.h"
#include "text/failure.h"
#include "text/string_list.h"

namespace quillon {
namespace {

namespace stdfs = std::filesystem;

// A fresh temporary folder holding "site" and "outside", removed with
// everything in it.
class Sandbox {
 public:
  // mkdtemp fills in the XXXXXX of the pattern's own buffer and returns it, so every Sandbox gets
  // its own new folder; "site" and "outside" are then made side by side in it.
  Sandbox() {
    std::string pattern =
        (stdfs::temp_directory_path() / "quillon-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    stdfs::create_directory(site());
    stdfs::create_directory(outside());
  }
  // The error_code overload of remove_all keeps a failed removal from throwing out of the
  // destructor.
  ~Sandbox() {
    std::error_code ec;
    stdfs::remove_all(path_, ec);
  }
  std::string site() const { return path_ + "/site"; }
  std::string outside() const { return path_ + "/outside"; }
  std::string Site(const std::string& name) const {
    return site() + "/" + name;
  }

 private:
  std::string path_;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the failed stream yields no characters.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parent folders are made first, so one call can write "sub/page.htm" into a fresh site; the
// temporary ofstream is closed at the end of the statement, so the bytes are on disk before Spit
// returns.
void Spit(const std::string& path, const std::string& bytes) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The real file system with a hook that runs just before each lookup
// reaches it: the site can change exactly between the listing that found a
// file and the open that reads it.
class ChangingFileSystem final : public FileSystem {
 public:
  explicit ChangingFileSystem(std::unique_ptr<FileSystem> fs)
      : fs_(std::move(fs)) {}
  // Called with "list", "read" or "stat" and the path.
  std::function<void(const std::string&, const std::string&)> before;

  // Each hooked lookup calls Before with its kind and path and only then hands on to the real file
  // system, so the hook runs after the caller chose the path and before the open.
  std::optional<std::vector<DirEntry>> ListFolder(
      const std::string& dir) override {
    Before("list", dir);
    return fs_->ListFolder(dir);
  }
  std::int64_t ReadFile(const std::string& path, ReadBuffer& buffer) override {
    Before("read", path);
    return fs_->ReadFile(path, buffer);
  }
  // Not hooked: only list, read and stat give the hook a moment to change the site.
  bool FileExistsFollowingLinks(const std::string& path) override {
    return fs_->FileExistsFollowingLinks(path);
  }
  std::optional<std::int64_t> ModificationTime(
      const std::string& path) override {
    Before("stat", path);
    return fs_->ModificationTime(path);
  }
  std::string WriteTemporary(const std::string& target,
                             const std::vector<std::string>& pieces) override {
    return fs_->WriteTemporary(target, pieces);
  }
  void Rename(const std::string& from, const std::string& to) override {
    fs_->Rename(from, to);
  }
  bool Remove(const std::string& path) override { return fs_->Remove(path); }
  LockResult LockFolder(std::chrono::seconds wait,
                        const std::function<void()>& waiting) override {
    return fs_->LockFolder(wait, waiting);
  }

 private:
  // The lock makes hooks run one at a time, even when two threads look up files at once.
  void Before(const char* what, const std::string& path) {
    // The crawl reads pages on a second thread.
    std::lock_guard<std::mutex> lock(mutex_);
    // With no hook set, every lookup passes straight through.
    if (before) before(what, path);
  }
  std::unique_ptr<FileSystem> fs_;
  std::mutex mutex_;
};

// Every test runs with the kernel's confined lookup where there is one, and
// with the walk that opens one component at a time.
class SiteChangesTest : public ::testing::TestWithParam<bool> {
 protected:
  // With TZ set to UTC0 and tzset called, the run's local-time conversions give the same result on
  // every machine.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  // The test parameter picks the lookup: true is the component walk and false the confined lookup,
  // as the instantiation's names say.
  std::unique_ptr<FileSystem> NewFileSystem() {
    FileSystemOptions options;
    options.walk_components = GetParam();
    return quillon::NewFileSystem(box_.site(), options);
  }
  RunOutcome Run(FileSystem& fs) {
    RunOptions options;
    options.executable_path = "/opt/mysite/quillon";
    // Warnings are kept in warnings_ so that a test can look at them once the run is over.
    options.warn = [this](const std::string& w) { warnings_.push_back(w); };
    return RunSite(fs, collation_, options);
  }
  // The failure of a run that must fail.
  Failure RunFails(FileSystem& fs) {
    try {
      Run(fs);
    } catch (const Failure& f) {
      return f;
    }
    ADD_FAILURE() << "the run did not fail";
    return Failure(FailureKind::kListError, "");
  }
  // The real entry is kept under "name.moved" and a symbolic link takes its name. The target is
  // stored exactly as given, so a relative target resolves from the link's folder.
  void Swap(const std::string& name, const std::string& link_target) {
    stdfs::rename(box_.Site(name), box_.Site(name + ".moved"));
    stdfs::create_symlink(link_target, box_.Site(name));
  }

  Sandbox box_;
  ByteOrderCollation collation_;
  std::vector<std::string> warnings_;
};

// Each test runs once per bool; the name lambda turns the parameter into "ComponentWalk" or
// "Confined" in the test names.
INSTANTIATE_TEST_SUITE_P(Lookups, SiteChangesTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "ComponentWalk" : "Confined";
                         });

// Three ways out of the folder: an absolute path, a relative climb, and a climb through "sub/..".
// The folder "sub" is made so that the third target's first component exists.
TEST_P(SiteChangesTest, APageSwappedForALinkOutsideBeforeItsOpenIsNotRead) {
  Spit(box_.outside() + "/secret.htm", "<a href=leaked.htm>");
  for (const std::string& target :
       {box_.outside() + "/secret.htm", std::string("../outside/secret.htm"),
        std::string("sub/../../outside/secret.htm")}) {
    // The site is made anew each time, because the previous pass left a link and page.htm.moved
    // behind.
    stdfs::remove_all(box_.site());
    Spit(box_.Site("index.htm"), "<a href=page.htm>");
    Spit(box_.Site("page.htm"), "<a href=inside.htm>");
    stdfs::create_directory(box_.Site("sub"));
    ChangingFileSystem fs(NewFileSystem());
    fs.before = [&](const std::string& what, const std::string& path) {
      // The hook fires on the read of page.htm, after the listing has already found it as a page,
      // so the swap lands between the listing and the open.
      if (what == "read" && path == "page.htm") Swap("page.htm", target);
    };
    // The run fails before its outputs are written, so no sitemap.txt exists afterwards.
    const Failure f = RunFails(fs);
    EXPECT_EQ(FailureKind::kInOutError, f.kind()) << target;
    EXPECT_EQ("File not found", f.message()) << target;
    EXPECT_EQ("page.htm", f.file()) << target;
    EXPECT_FALSE(stdfs::exists(box_.Site("sitemap.txt"))) << target;
  }
}

TEST_P(SiteChangesTest, AFolderSwappedForALinkOutsideBeforeAPageInItIsOpened) {
  Spit(box_.Site("index.htm"), "<a href=sub/page.htm>");
  Spit(box_.Site("sub/page.htm"), "<a href=inside.htm>");
  Spit(box_.outside() + "/page.htm", "<a href=leaked.htm>");
  ChangingFileSystem fs(NewFileSystem());
  fs.before = [&](const std::string& what, const std::string& path) {
    // outside holds a page.htm of the same name, so following the link would read leaked.htm's
    // page without error; the run must report File not found instead.
    if (what == "read" && path == "sub/page.htm") Swap("sub", box_.outside());
  };
  const Failure f = RunFails(fs);
  EXPECT_EQ("File not found", f.message());
  EXPECT_EQ("sub/page.htm", f.file());
}

TEST_P(SiteChangesTest, AFolderSwappedBeforeItIsListedListsNothing) {
  Spit(box_.Site("index.htm"), "<a href=sub/page.htm>");
  Spit(box_.Site("sub/page.htm"), "<a href=inside.htm>");
  Spit(box_.outside() + "/page.htm", "<a href=leaked.htm>");
  ChangingFileSystem fs(NewFileSystem());
  fs.before = [&](const std::string& what, const std::string& path) {
    // "../outside" resolves from the site folder to the sandbox's outside folder.
    if (what == "list" && path == "sub") Swap("sub", "../outside");
  };
  // The run does not fail: sub lists nothing, so sitemap.txt reports sub\page.htm as a 404 from
  // index.htm, with backslashes and CRLF line ends.
  Run(fs);
  const std::string report = Slurp(box_.Site("sitemap.txt"));
  EXPECT_EQ("404 > sub\\page.htm\r\n\r\n\r\nindex.htm\r\n", report);
}

TEST_P(SiteChangesTest, AStartPageSwappedOutsideIsNotRead) {
  Spit(box_.Site("index.htm"), "<a href=inside.htm>");
  Spit(box_.outside() + "/index.htm", "<a href=leaked.htm>");
  ChangingFileSystem fs(NewFileSystem());
  fs.before = [&](const std::string& what, const std::string& path) {
    // Even the first page read, index.htm, is opened through the checked lookup.
    if (what == "read" && path == "index.htm") {
      Swap("index.htm", box_.outside() + "/index.htm");
    }
  };
  EXPECT_EQ("File not found", RunFails(fs).message());
}

TEST_P(SiteChangesTest, TheConfigurationIsReadOnlyInsideTheFolder) {
  Spit(box_.Site("index.htm"), "");
  Spit(box_.outside() + "/Quillon.ini", "http://leaked.example/");
  // A link out of the folder is no configuration file.
  stdfs::create_symlink("../outside/Quillon.ini", box_.Site("Quillon.ini"));
  const auto fs = NewFileSystem();
  EXPECT_EQ("http://mysite/", Run(*fs).base_address);
  // Nor is one swapped in after the folder was listed.
  stdfs::remove(box_.Site("Quillon.ini"));
  Spit(box_.Site("Quillon.ini"), "http://inside.example/");
  ChangingFileSystem changing(NewFileSystem());
  changing.before = [&](const std::string& what, const std::string& path) {
    if (what == "read" && path == "Quillon.ini") {
      Swap("Quillon.ini", box_.outside() + "/Quillon.ini");
    }
  };
  const Failure f = RunFails(changing);
  EXPECT_EQ("File not found", f.message());
  EXPECT_EQ("Quillon.ini", f.file());
}

// What lies outside the folder is neither read, nor listed, nor stat'ed
// through a link; what lies inside is, however the links are written.
TEST_P(SiteChangesTest, LinksAreFollowedOnlyInsideTheFolder) {
  Spit(box_.Site("page.htm"), "inside");
  Spit(box_.Site("sub/deep.htm"), "deep");
  Spit(box_.outside() + "/secret.htm", "secret");
  // Each case becomes a symbolic link in the site. A non-null read is the content expected through
  // it; the null cases are checked one by one further down.
  const struct {
    const char* name;
    std::string target;
    const char* read;  // what reading "name" gives; null: File not found
  } cases[] = {
      {"rel.htm", "page.htm", "inside"},
      {"abs.htm", box_.Site("page.htm"), "inside"},
      {"chain.htm", "rel.htm", "inside"},
      {"subdir", "sub", nullptr},  // a folder, read below through it
      {"sub/up", "..", nullptr},
      {"sub/back.htm", "../sub/deep.htm", "deep"},
      {"absdir", box_.site() + "/./sub", nullptr},
      {"out.htm", box_.outside() + "/secret.htm", nullptr},
      {"outrel.htm", "../outside/secret.htm", nullptr},
      {"outdir", box_.outside(), nullptr},
      {"parent", "..", nullptr},
      {"proc.htm", "/proc/self/cwd", nullptr},
      {"loop.htm", "loop.htm", nullptr},
  };
  // "sub/up" sits in sub and points to "..", that is, to the site itself. loop.htm points to
  // itself.
  for (const auto& c : cases)
    stdfs::create_symlink(c.target, box_.Site(c.name));
  const auto fs = NewFileSystem();
  // A thrown Failure becomes "(message)", so errors and contents can be compared as plain strings.
  const auto read = [&fs](const std::string& path) -> std::string {
    ReadBuffer buffer;
    try {
      fs->ReadFile(path, buffer);
    } catch (const Failure& f) {
      return "(" + f.message() + ")";
    }
    return std::string(buffer.view());
  };
  for (const auto& c : cases) {
    if (c.read != nullptr) {
      EXPECT_EQ(c.read, read(c.name)) << c.name;
    }
  }
  EXPECT_EQ("(File not found)", read("out.htm"));
  EXPECT_EQ("(File not found)", read("outrel.htm"));
  EXPECT_EQ("(File not found)", read("outdir/secret.htm"));
  EXPECT_EQ("(File not found)", read("parent/outside/secret.htm"));
  EXPECT_EQ("(File not found)", read("parent/site/page.htm"));
  EXPECT_EQ("(File not found)", read("proc.htm"));
  EXPECT_EQ("(I/O error 40)", read("loop.htm"));
  // Folder links that stay inside are followed: subdir leads to sub, sub/up leads back to the
  // site, and absdir is an absolute path with a "." component.
  EXPECT_EQ("deep", read("subdir/deep.htm"));
  EXPECT_EQ("inside", read("sub/up/page.htm"));
  EXPECT_EQ("deep", read("absdir/deep.htm"));

  // "sub/up/rel.htm" crosses two links: up to the site, then rel.htm to page.htm.
  EXPECT_TRUE(fs->ModificationTime("abs.htm").has_value());
  EXPECT_TRUE(fs->ModificationTime("sub/up/rel.htm").has_value());
  EXPECT_FALSE(fs->ModificationTime("out.htm").has_value());
  EXPECT_FALSE(fs->ModificationTime("outdir/secret.htm").has_value());
  EXPECT_TRUE(fs->ListFolder("subdir").has_value());
  EXPECT_TRUE(fs->ListFolder("sub/up/absdir").has_value());
  // outdir and parent both lead out of the folder, so neither can be listed.
  EXPECT_FALSE(fs->ListFolder("outdir").has_value());
  EXPECT_FALSE(fs->ListFolder("parent").has_value());

  // The root listing reports each link by what it leads to: links that stay inside show their
  // target's kind, and links leading out, or into /proc, show kOther.
  std::map<std::string, EntryKind> kinds;
  const auto listed = fs->ListFolder("");
  ASSERT_TRUE(listed.has_value());
  for (const DirEntry& e : *listed) kinds[e.name] = e.kind;
  EXPECT_EQ(EntryKind::kFile, kinds["abs.htm"]);
  EXPECT_EQ(EntryKind::kFile, kinds["chain.htm"]);
  EXPECT_EQ(EntryKind::kFolder, kinds["absdir"]);
  EXPECT_EQ(EntryKind::kOther, kinds["out.htm"]);
  EXPECT_EQ(EntryKind::kOther, kinds["outdir"]);
  EXPECT_EQ(EntryKind::kOther, kinds["parent"]);
  EXPECT_EQ(EntryKind::kOther, kinds["proc.htm"]);
}

// After the listing found page.htm as a file, a FIFO takes its name. The read must fail with the
// cause "not a regular file".
TEST_P(SiteChangesTest, AFifoThatTakesAPagesPlaceSaysSo) {
  Spit(box_.Site("index.htm"), "<a href=page.htm>");
  Spit(box_.Site("page.htm"), "");
  ChangingFileSystem fs(NewFileSystem());
  fs.before = [&](const std::string& what, const std::string& path) {
    if (what == "read" && path == "page.htm") {
      stdfs::remove(box_.Site("page.htm"));
      // A fatal assertion in the lambda returns from the lambda only, not from the test.
      ASSERT_EQ(0, ::mkfifo(box_.Site("page.htm").c_str(), 0644));
    }
  };
  const Failure f = RunFails(fs);
  EXPECT_EQ("I/O error 22", f.message());
  EXPECT_EQ("page.htm", f.file());
  EXPECT_EQ("not a regular file", f.cause());
}

// The names of the files in the site folder that are temporary files.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // IsTemporaryFileName decides which names count, so this finds whatever temporary files the
    // writer leaves.
    if (IsTemporaryFileName(name)) names.push_back(name);
  }
  return names;
}

// The site's output files and their bytes.
std::map<std::string, std::string> Outputs(const std::string& dir) {
  std::map<std::string, std::string> outputs;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // rfind from position 0 is a prefix test: every file whose name starts with "sitemap" counts
    // as an output.
    if (name.rfind("sitemap", 0) == 0) outputs[name] = Slurp(e.path().string());
  }
  return outputs;
}

// A run killed after each step of putting its outputs in place (each
// temporary file, each rename, each stale file removed) leaves every output
// whole, the earlier run's or its own; the next run completes them and
// leaves no temporary file behind.
TEST_P(SiteChangesTest, ARunKilledAtAnyStepOfWritingIsRepairedByTheNext) {
  // The pages of a site; the outputs of the run before stay.
  const auto make_site = [this](int pages, const char* text) {
    // Only the non-output files are removed, so the outputs of the run before stay in place to be
    // replaced.
    for (const auto& e : stdfs::directory_iterator(box_.site())) {
      if (e.path().filename().string().rfind("sitemap", 0) != 0) {
        stdfs::remove(e.path());
      }
    }
    std::string index;
    for (int i = 0; i < pages; ++i) {
      const std::string name = "p" + std::to_string(i) + ".htm";
      // Each page adds a link to itself and one to a missing page, so every run has broken links
      // to report.
      index +=
          "<a href=" + name + "> <a href=missing" + std::to_string(i) + ".htm>";
      Spit(box_.Site(name), text);
    }
    Spit(box_.Site("index.htm"), index);
    // Every run dates the pages alike.
    for (const auto& e : stdfs::directory_iterator(box_.site())) {
      // Access and modification times are both set to one fixed second, so runs on different sites
      // of the same size write the same dates.
      const struct timespec times[2] = {{1714554425, 0}, {1714554425, 0}};
      ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
    }
  };
  const auto run = [this](const std::function<void()>& after_step) {
    const auto fs = NewFileSystem();
    RunOptions options;
    options.executable_path = "/opt/mysite/quillon";
    // With at most two entries per file, the outputs are split into numbered files, and
    // after_write_step is called after every step of putting them in place.
    options.limits.max_entries = 2;  // numbered files and an index
    options.after_write_step = after_step;
    RunSite(*fs, collation_, options);
  };
  // What the earlier run (nine pages) and a complete new run (four) write.
  make_site(9, "old");
  run({});
  const auto earlier = Outputs(box_.site());
  make_site(4, "new");
  run({});
  const auto complete = Outputs(box_.site());
  // The complete run's five names are among the earlier seven, so a run that writes five outputs
  // over them takes 5 temporaries + 5 renames + 2 stale removals = 12 steps.
  ASSERT_EQ(7u, earlier.size());  // five numbered files, index, report
  ASSERT_EQ(5u, complete.size());

  int killed = 0;
  // Pass k kills the child at its k-th write step; the loop ends at the first pass whose child
  // reaches the end without being killed.
  for (int step = 1;; ++step) {
    // Each pass first restores the earlier run's outputs, then switches the site to four pages, so
    // every kill lands on the same starting state.
    make_site(9, "old");
    run({});
    make_site(4, "new");
    // The run goes in a forked child so that _exit can stop it part-way, with no destructors or
    // cleanup, and leave the test process alive.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<int> steps{0};
      try {
        run([&steps, step] {
          if (++steps == step) ::_exit(9);
        });
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 1 means the run threw, which the next assertion reports as a failed pass.
    if (WEXITSTATUS(status) == 0) break;  // it ran to its end
    ASSERT_EQ(9, WEXITSTATUS(status)) << "step " << step;
    ++killed;
    // Every output present after a kill must match, byte for byte, either the earlier run's file
    // of that name or the complete run's: none is half written.
    for (const auto& [name, bytes] : Outputs(box_.site())) {
      const bool whole = (earlier.count(name) && earlier.at(name) == bytes) ||
                         (complete.count(name) && complete.at(name) == bytes);
      EXPECT_TRUE(whole) << name << " after step " << step;
    }
    // A full run over the killed one must reach exactly the complete outputs and leave no
    // temporary file.
    run({});
    EXPECT_EQ(complete, Outputs(box_.site())) << "step " << step;
    EXPECT_TRUE(Temporaries(box_.site()).empty()) << "step " << step;
  }
  // Five temporary files, five renames, two stale files removed.
  EXPECT_EQ(12, killed);
}

TEST_P(SiteChangesTest, ASecondRunWaitsForTheFirstAndKeepsItsTemporaryFiles) {
  Spit(box_.Site("index.htm"), "");
  const auto first = NewFileSystem();
  // The first run's lock is taken at once, with no wait.
  std::unique_ptr<FolderLock> held =
      first->LockFolder(std::chrono::seconds(0), {}).lock;
  ASSERT_NE(nullptr, held);
  // A temporary file of the first run, which is still writing.
  const std::string temp = box_.Site(".sitemap.xml.quillon-tmp-Ab12Cd");
  Spit(temp, "in use");

  std::mutex mutex;
  std::condition_variable told;
  bool waiting = false;
  const auto second = NewFileSystem();
  std::thread run([&] {
    RunOptions options;
    options.executable_path = "/opt/mysite/quillon";
    // warn is called on the run's thread, so warnings_ and waiting are touched only under the
    // mutex.
    options.warn = [&](const std::string& w) {
      std::lock_guard<std::mutex> lock(mutex);
      warnings_.push_back(w);
      if (w.find("waiting") == std::string::npos) return;
      waiting = true;
      told.notify_all();
    };
    RunSite(*second, collation_, options);
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers a warning that came before the wait began, and any spurious
    // wakeup.
    told.wait(lock, [&] { return waiting; });
  }
  // While the lock is held, the second run has neither removed the first run's temporary file nor
  // written its own outputs.
  EXPECT_TRUE(stdfs::exists(temp));
  EXPECT_FALSE(stdfs::exists(box_.Site("sitemap.xml")));
  held.reset();  // the first run ends without removing its temporary file
  run.join();
  // Once the lock is free, the second run removes the leftover temporary file and writes its
  // outputs.
  EXPECT_FALSE(stdfs::exists(temp));
  EXPECT_TRUE(stdfs::exists(box_.Site("sitemap.xml")));
  ASSERT_FALSE(warnings_.empty());
  EXPECT_NE(std::string::npos, warnings_.back().find("waiting"));
}

TEST_P(SiteChangesTest, TemporaryFilesHaveTheFinalModeFromTheStart) {
  Spit(box_.Site("index.htm"), "");
  // umask returns the old mask, which is put back after the run. With 027, new files get 0640.
  const mode_t mask = ::umask(027);
  mode_t seen = 0;
  const auto fs = NewFileSystem();
  RunOptions options;
  options.executable_path = "/opt/mysite/quillon";
  // Just before the renames, the mode bits of every temporary file are ORed together. A result of
  // exactly 0640 means no temporary had a bit outside 0640.
  options.before_rename = [&] {
    for (const std::string& name : Temporaries(box_.site())) {
      struct stat st;
      ASSERT_EQ(0, ::stat(box_.Site(name).c_str(), &st));
      seen |= st.st_mode & 0777;
    }
  };
  RunSite(*fs, collation_, options);
  ::umask(mask);
  EXPECT_EQ(0640u, seen);
  struct stat st;
  ASSERT_EQ(0, ::stat(box_.Site("sitemap.xml").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

}  // namespace
}  // namespace quillon
