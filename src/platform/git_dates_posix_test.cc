// git itself, run in temporary repositories: dates read right, and nothing
// that a repository names is ever run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/git_dates.h"
#include "platform/temp_dir_testing.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

bool HaveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// Runs `script` with bash, the folder as $1; true when it succeeds.
bool Bash(const std::string& folder, const std::string& script) {
  const std::string file = folder + "/script.sh";
  // The repositories are the test's own, even where the variables of a git
  // hook or of `git rebase --exec` point git at another one.
  Spit(file,
       "set -e\nunset $(git rev-parse --local-env-vars 2>/dev/null)\n"
       "cd \"$1\"\n" +
           script);
  return std::system(("bash '" + file + "' '" + folder + "'").c_str()) == 0;
}

// The files in `folder`, by name.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

GitDates DatesOf(const std::string& site,
                 std::chrono::milliseconds limit = kGitTimeLimit) {
  return ReadGitDates([&](const std::vector<std::string>& args) {
    return RunGit(site, args, limit);
  });
}

// Sets an environment variable for the scope; the old value comes back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Whether process `pid` has ended (a zombie that no one reaps has).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t state = text.rfind(')');
  return state != std::string::npos && text.substr(state + 2, 1) == "Z";
}

bool EndsSoon(pid_t pid) {
  for (int i = 0; i < 200 && !ProcessEnded(pid); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  return ProcessEnded(pid);
}

constexpr const char* kCommit =
    "g() { git -c user.name=t -c user.email=t@t -c protocol.file.allow=always "
    "\"$@\"; }\n";

TEST(GitDates, RealGitInATemporaryRepository) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q && mkdir -p site/Sub
    echo a >site/a.htm && echo b >site/Sub/B.htm && echo c >site/c.htm
    g add . && GIT_COMMITTER_DATE=@1704164645 g commit -qm one
    echo a2 >>site/a.htm
    g add . && GIT_COMMITTER_DATE=@1706843045 g commit -qm two
    echo c2 >>site/c.htm && echo u >site/u.htm
  )sh"));
  const GitDates dates = DatesOf(dir.path() + "/site");
  EXPECT_EQ("", dates.problem);
  EXPECT_EQ(1706843045, dates.DateOf("a.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("Sub/B.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("c.htm"));  // changed since
  EXPECT_EQ(std::nullopt, dates.DateOf("u.htm"));  // never committed
  EXPECT_NE("", DatesOf("/").problem);
}

// A repository that names a program wherever git lets it: an fsmonitor
// hook, clean, smudge and process filters (and one in a submodule), a
// textconv, an external diff, a gpg program for a signed commit, hooks and
// a pager; each writes a marker file when run. Its pages are committed and
// unchanged (some with new file times, some racily clean: their time in
// the index equals the index's own, so that git must compare contents),
// changed (staged or not) or never committed.
TEST(GitDates, RunsNothingTheRepositoryNames) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  const std::string markers = dir.path() + "/markers";
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    M="$1/markers"; mkdir -p "$M"
    git init -q subsrc
    printf '*.txt filter=subevil\n' >subsrc/.gitattributes; printf 's\n' >subsrc/s.txt
    g -C subsrc add . && g -C subsrc commit -qm s
    git init -q repo && cd repo
    mkdir site
    printf '*.htm filter=evil diff=evil\n*.html filter=evilproc\n' >.gitattributes
    for f in same touched racy staged unstaged; do printf '%s\n' $f >site/$f.htm; done
    printf 'p\n' >site/zproc.html
    g submodule add -q ../subsrc site/sub
    g add . && GIT_COMMITTER_DATE=@1704164645 g commit -qm one
    # A signed commit, made by hand: only a gpg program could check it.
    printf 'signed\n' >site/signed.htm && g add site/signed.htm
    commit=$(printf 'tree %s\nparent %s\nauthor t <t@t> 1706843045 +0000\ncommitter t <t@t> 1706843045 +0000\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END PGP SIGNATURE-----\n\nsigned\n' \
      "$(git write-tree)" "$(git rev-parse HEAD)" | git hash-object -t commit -w --stdin)
    git update-ref HEAD "$commit"
    printf 'more\n' >>site/staged.htm && g add site/staged.htm
    printf 'more\n' >>site/unstaged.htm
    printf 'u\n' >site/untracked.htm
    touch -d @1710000000 site/racy.htm && git update-index -q --refresh || true
    touch -d @1710000000 .git/index
    touch -d @1600000000 site/touched.htm site/zproc.html site/sub/s.txt
    printf '#!/bin/sh\ntouch "%s/gpg"\nexit 1\n' "$M" >../gpg && chmod +x ../gpg
    for hook in post-index-change pre-auto-gc reference-transaction post-checkout; do
      printf '#!/bin/sh\ntouch "%s/hook-%s"\n' "$M" $hook >.git/hooks/$hook
      chmod +x .git/hooks/$hook
    done
    git -C site/sub config filter.subevil.clean "touch '$M/submodule-clean'; cat"
    cat >>.git/config <<CONFIG
[core]
	fsmonitor = "touch '$M/fsmonitor'; false"
	pager = "touch '$M/pager'; cat"
[filter "evil"]
	clean = "touch '$M/clean'; cat"
	smudge = "touch '$M/smudge'; cat"
	required = true
[filter "evilproc"]
	process = "touch '$M/process'; false"
[diff "evil"]
	textconv = "touch '$M/textconv'; cat"
[diff]
	external = "touch '$M/external'; true"
[log]
	showSignature = true
[gpg]
	program = "$1/gpg"
CONFIG
    # git as anyone would run it runs them; this writes no index, so the
    # files stay as they are.
    git --no-optional-locks status --porcelain >/dev/null 2>&1 || true
    git -c filter.evilproc.process= --no-optional-locks status --porcelain >/dev/null 2>&1 || true
    for m in fsmonitor clean process submodule-clean; do test -e "$M/$m"; done
    rm -f "$M"/*
  )sh"))
      << "the repository does not run its programs for plain git";

  const GitDates dates = DatesOf(dir.path() + "/repo/site");
  EXPECT_EQ(std::vector<std::string>(), Names(markers));
  // Nothing was written either: the index keeps its time.
  struct stat index;
  ASSERT_EQ(0, ::stat((dir.path() + "/repo/.git/index").c_str(), &index));
  EXPECT_EQ(1710000000, index.st_mtime);
  EXPECT_EQ("", dates.problem);
  for (const char* page :
       {"same.htm", "touched.htm", "racy.htm", "zproc.html"}) {
    EXPECT_EQ(1704164645, dates.DateOf(page)) << page;
  }
  EXPECT_EQ(1706843045, dates.DateOf("signed.htm"));
  for (const char* page : {"staged.htm", "unstaged.htm", "untracked.htm"}) {
    EXPECT_EQ(std::nullopt, dates.DateOf(page)) << page;
  }

  // The rest of the programs are live too, for git as anyone runs it.
  EXPECT_TRUE(Bash(dir.path(), R"sh(
    cd repo; M="$1/markers"
    git log -1 >/dev/null 2>&1 || true; test -e "$M/gpg"
    git diff HEAD~1 HEAD >/dev/null 2>&1 || true; test -e "$M/external"
    git log -p -1 >/dev/null 2>&1 || true; test -e "$M/textconv"
    git -c filter.evilproc.process= status >/dev/null 2>&1 || true
    test -e "$M/hook-post-index-change"
  )sh"));
}

TEST(GitDates, IgnoresTheCallersGitVariables) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q repo && mkdir -p repo/site other && git init -q other
    echo a >repo/site/a.htm
    g -C repo add . && GIT_COMMITTER_DATE=@1704164645 g -C repo commit -qm one
    echo b >repo/site/a.htm
  )sh"));
  const std::string marker = dir.path() + "/marker";
  // Each would send git elsewhere or run a program.
  ScopedVariable git_dir("GIT_DIR", dir.path() + "/other/.git");
  ScopedVariable work_tree("GIT_WORK_TREE", dir.path() + "/other");
  ScopedVariable index("GIT_INDEX_FILE", dir.path() + "/other/.git/index");
  ScopedVariable parameters("GIT_CONFIG_PARAMETERS",
                            "'core.fsmonitor'='touch " + marker + "; false'");
  ScopedVariable count("GIT_CONFIG_COUNT", "1");
  ScopedVariable key("GIT_CONFIG_KEY_0", "core.fsmonitor");
  ScopedVariable value("GIT_CONFIG_VALUE_0", "touch " + marker + "; false");
  ScopedVariable diff("GIT_EXTERNAL_DIFF", "touch " + marker);
  const GitDates dates = DatesOf(dir.path() + "/repo/site");
  EXPECT_EQ("", dates.problem);
  EXPECT_TRUE(dates.changed.count("a.htm") == 1);
  EXPECT_EQ(1704164645, dates.committed.at("a.htm"));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A partial clone fetches missing objects from its promisor remote, whose
// configuration may name the program to run for it.
TEST(GitDates, FetchesNothingForAPartialClone) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q src && mkdir -p src/site && echo a >src/site/a.htm
    g -C src add . && g -C src commit -qm one
    git -C src config uploadpack.allowFilter true
    g clone -q --filter=tree:0 --no-checkout "file://$1/src" dst
    git -C dst config remote.origin.uploadpack "touch '$1/marker'; git-upload-pack"
    mkdir dst/site
  )sh"));
  const GitDates dates = DatesOf(dir.path() + "/dst/site");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/marker"));
  EXPECT_NE("", dates.problem);  // the history is not all there
  // git as anyone runs it would fetch, and run the program.
  EXPECT_TRUE(Bash(dir.path(),
                   "git -C dst/site log --name-only >/dev/null 2>&1 || true\n"
                   "test -e marker\n"));
}

TEST(GitDates, ReadsLineFeedsInEveryPath) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  // A site folder with line feeds in its path inside the repository, at its
  // start too; pages whose names begin or end with one.
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q && s=$'\nsi\nte'; mkdir -p "$s/sub"
    printf 1 >"$s/"$'\n'"one.htm"; printf 2 >"$s/two"$'\n'".htm"; printf 3 >"$s/plain.htm"
    printf 4 >"$s/sub/"$'\n\n'"four.htm"; printf 5 >"$s/"$'\n'"five.htm"
    printf 6 >"$s/"$'\n'"six.htm"
    g add . && GIT_COMMITTER_DATE=@1704164645 g commit -qm one
    printf x >>"$s/"$'\n'"five.htm" && g add . && GIT_COMMITTER_DATE=@1706843045 g commit -qm two
    printf y >>"$s/"$'\n'"six.htm"
  )sh"));
  const GitDates dates = DatesOf(dir.path() + "/\nsi\nte");
  EXPECT_EQ("", dates.problem);
  EXPECT_EQ(1704164645, dates.DateOf("\none.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("two\n.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("plain.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("sub/\n\nfour.htm"));
  EXPECT_EQ(1706843045, dates.DateOf("\nfive.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("\nsix.htm"));
  EXPECT_EQ(1u, dates.changed.size());
}

// A git that does not end: it sleeps, and so does a program it started.
TEST(GitDates, AGitThatTakesTooLongIsKilledWithWhatItStarted) {
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), R"sh(
    mkdir bin
    printf '#!/bin/sh\nsleep 60 &\necho $! >"%s/child"\necho $$ >"%s/git"\nexec sleep 60\n' "$1" "$1" >bin/git
    chmod +x bin/git
  )sh"));
  ScopedVariable path("PATH", dir.path() + "/bin:" + ::getenv("PATH"));
  const auto start = std::chrono::steady_clock::now();
  const GitReply reply = RunGit(dir.path(), {"status"}, 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(std::nullopt, reply.out);
  EXPECT_EQ(300ms, reply.timed_out);
  for (const char* process : {"git", "child"}) {
    const std::string pid = Slurp(dir.path() + "/" + process);
    ASSERT_NE("", pid) << process;
    EXPECT_TRUE(EndsSoon(std::stoi(pid))) << process;
  }
  // The whole reading says why it has no dates, and asks no more.
  EXPECT_EQ("git took longer than 300 milliseconds and was stopped",
            DatesOf(dir.path(), 300ms).problem);
}

// The repository's configuration includes a FIFO that no one writes: git
// waits for it, and no setting can stop it from reading its configuration.
TEST(GitDates, ARepositoryThatMakesGitWaitGivesFileTimes) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q && mkdir site && echo a >site/a.htm
    g add . && g commit -qm one
    mkfifo .git/hang && git config include.path hang
  )sh"));
  const auto start = std::chrono::steady_clock::now();
  const GitDates dates = DatesOf(dir.path() + "/site", 500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ("git took longer than 500 milliseconds and was stopped",
            dates.problem);
  EXPECT_TRUE(dates.committed.empty());
}

// A folder on the PATH given relative to the current folder might be the
// site itself: a program there is not taken for git.
TEST(GitDates, NeverTakesGitFromARelativeFolderOfThePath) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q && mkdir site && echo a >site/a.htm
    g add . && GIT_COMMITTER_DATE=@1704164645 g commit -qm one
    printf '#!/bin/sh\ntouch "%s/marker"\nexit 1\n' "$1" >site/git && chmod +x site/git
  )sh"));
  const std::string relative =
      std::filesystem::relative(dir.path() + "/site").string();
  ScopedVariable path("PATH", relative + "::" + ::getenv("PATH"));
  const GitDates dates = DatesOf(dir.path() + "/site");
  EXPECT_EQ("", dates.problem);
  EXPECT_EQ(1704164645, dates.DateOf("a.htm"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/marker"));
}

TEST(GitDates, NoGitOnThePathGivesNothing) {
  ScopedTempDir dir;
  ScopedVariable path("PATH", dir.path());
  const GitReply reply = RunGit(dir.path(), {"--version"});
  EXPECT_EQ(std::nullopt, reply.out);
  EXPECT_EQ(std::nullopt, reply.timed_out);
  EXPECT_NE(std::string::npos,
            DatesOf(dir.path()).problem.find("git could not be run"));
}

}  // namespace
}  // namespace quillon
