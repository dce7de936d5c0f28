/*
 * Turns the program's arguments into a CommandLine. ParseCommandLine walks them once, taking a
 * single positional argument as the site folder and matching every other against kOptions by exact
 * name. Flags set their field at once, and help and version return straight away. An option with a
 * value gets it from after "=" or from the next argument and hands it to TakeValue, which checks
 * and stores it or gives a reason. Any fault returns a fresh CommandLine from UsageError, so
 * fields set by earlier arguments are dropped.
 */
#include "run/command_line.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_string.h"

namespace quillon {
namespace {

// True for a byte that a URL cannot hold as it stands: controls, the blank,
// bytes from 127 up, and " < > \ ^ ` { | }.
bool IsNoUriByte(unsigned char c) {
  // c <= 32 takes the blank with the controls, and c >= 127 takes DEL and every byte of a UTF-8
  // sequence, so the é in caf\xc3\xa9.org is refused.
  if (c <= 32 || c >= 127) return true;
  return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

// One value per option; short and long spellings map to the same value through kOptions.
enum class Option {
  kHelp,
  kVersion,
  kBaseUrl,
  kCheck,
  kReport,
  kAllPages,
  kExclude,
  kIgnore,
  kNoFragments,
  kFormat,
  kLastMod,
  kOutputDir,
  kWait,
  kQuiet,
};

// The longest wait for a lock that --wait takes: a week.
constexpr std::int64_t kMaxWaitSeconds = 7 * 24 * 60 * 60;

// takes_value decides both whether the parser reads a value and whether "=value" is allowed at
// all.
struct OptionName {
  std::string_view name;
  Option option;
  bool takes_value;
};

constexpr OptionName kOptions[] = {
    {"--help", Option::kHelp, false},
    {"-h", Option::kHelp, false},
    {"--version", Option::kVersion, false},
    {"-V", Option::kVersion, false},
    {"--base-url", Option::kBaseUrl, true},
    {"--check", Option::kCheck, false},
    {"--report", Option::kReport, true},
    {"--all-pages", Option::kAllPages, false},
    {"--exclude", Option::kExclude, true},
    {"--ignore", Option::kIgnore, true},
    {"--no-fragments", Option::kNoFragments, false},
    {"--format", Option::kFormat, true},
    {"--lastmod", Option::kLastMod, true},
    {"--output-dir", Option::kOutputDir, true},
    {"--wait", Option::kWait, true},
    {"--quiet", Option::kQuiet, false},
    {"-q", Option::kQuiet, false},
};

// Returns nullptr for a name not in the table, which the parser reports as an unknown option.
const OptionName* FindOption(std::string_view name) {
  for (const OptionName& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// Takes the value of an option; returns the reason when it is bad.
std::string TakeValue(CommandLine& line, Option option,
                      const std::string& value) {
  // Checked before the switch, so every option with a value refuses an empty one, "--report=" and
  // "--exclude ''" among them.
  if (value.empty()) return "is empty";
  switch (option) {
    case Option::kBaseUrl: {
      // Blanks and tabs at either end go, as they do from Quillon.ini.
      const std::size_t begin = value.find_first_not_of(" \t");
      if (begin == std::string::npos) return "is empty";
      // find_last_not_of cannot give npos here, since begin already found a non-blank byte. For "
      // \tex.test \t", begin is 2 and the last is 8, giving "ex.test".
      const std::string url =
          value.substr(begin, value.find_last_not_of(" \t") - begin + 1);
      for (const char c : url) {
        if (IsNoUriByte(static_cast<unsigned char>(c))) {
          return "holds a character that a URL cannot hold (write it "
                 "percent-encoded)";
        }
      }
      line.base_url = url;
      break;
    }
    case Option::kWait: {
      // Nine digits at most keeps std::stoll far from overflow and rules out signs, blanks and
      // decimal points. "99999999999999999999" is refused here by its length alone.
      if (value.size() > 9 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        return "must be a number of seconds";
      }
      const std::int64_t seconds = std::stoll(value);
      // 604800 passes; 604801 fails.
      if (seconds > kMaxWaitSeconds) {
        return "is more than a week of seconds (" +
               std::to_string(kMaxWaitSeconds) + ")";
      }
      line.wait_seconds = seconds;
      break;
    }
    // These four take the value as given, untrimmed. A repeat overwrites report and output_dir but
    // appends to excludes and ignores.
    case Option::kReport:
      line.report = value;
      break;
    case Option::kOutputDir:
      line.output_dir = value;
      break;
    case Option::kExclude:
      line.excludes.push_back(value);
      break;
    case Option::kIgnore:
      line.ignores.push_back(value);
      break;
    case Option::kFormat:
      if (value == "text") {
        line.github_format = false;
      } else if (value == "github") {
        line.github_format = true;
      } else {
        return "must be text or github";
      }
      break;
    case Option::kLastMod:
      if (value == "mtime") {
        line.lastmod = LastModSource::kFileTime;
      } else if (value == "git") {
        line.lastmod = LastModSource::kGit;
      } else if (value == "none") {
        line.lastmod = LastModSource::kNone;
      } else {
        return "must be mtime, git or none";
      }
      break;
    // Flags never arrive here, because the parser handles them before any value is read.
    default:
      break;
  }
  // An empty reason means the value was taken.
  return {};
}

// `error` quotes the argument at fault: a line break in it is written as
// %0D or %0A, so that the reason stays on its one line.
CommandLine UsageError(std::string_view error) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = EscapeLineBreaks(error);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool have_site = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument is positional after "--", when it is shorter than two bytes (so "-" and ""
    // count), or when it does not start with '-'.
    const bool positional = options_ended || arg.size() < 2 || arg[0] != '-';
    // Only the first "--" ends the options; a later one is taken as the site folder's name.
    if (!positional && arg == "--") {
      options_ended = true;
      continue;
    }
    if (positional) {
      if (have_site) return UsageError("more than one site folder: " + arg);
      // An empty name is no folder; taken for the current folder, an unset
      // variable in `quillon "$SITE"` would map whatever folder that is.
      if (arg.empty()) return UsageError("the site folder's name is empty");
      line.site_dir = arg;
      have_site = true;
      continue;
    }
    // With no '=', npos makes substr take the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionName* option = FindOption(name);
    // "=value" goes only with a long option that takes a value.
    if (option == nullptr ||
        (equals != std::string::npos &&
         (!option->takes_value || name.compare(0, 2, "--") != 0))) {
      // This also catches "-q=1" and "--check=yes", whose names exist but may not take "=".
      return UsageError("unknown option: " + arg);
    }
    // --help and --version return at once, so arguments after them go unchecked; a bad argument
    // before them has already returned its error.
    switch (option->option) {
      case Option::kHelp:
        line.action = CommandLine::Action::kHelp;
        return line;
      case Option::kVersion:
        line.action = CommandLine::Action::kVersion;
        return line;
      case Option::kCheck:
        line.check = true;
        continue;
      case Option::kAllPages:
        line.all_pages = true;
        continue;
      case Option::kNoFragments:
        line.fragments = false;
        continue;
      case Option::kQuiet:
        line.quiet = true;
        continue;
      default:
        break;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return UsageError("option " + name + " needs a value");
    }
    const std::string bad = TakeValue(line, option->option, value);
    if (!bad.empty()) {
      // For "--wait 1.5", the reason reads "the value of --wait must be a number of seconds: 1.5".
      return UsageError("the value of " + name + " " + bad + ": " + value);
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: quillon [OPTION]... [SITE_DIR]\n"
         "Builds sitemap.xml and sitemap.txt for the static web site in "
         "SITE_DIR\n"
         "(default: the current folder), following its links from "
         "index.htm,\n"
         "index.html or index.php. The first line of Quillon.ini in that "
         "folder is\n"
         "the site's address; the rest is the change frequency (weekly).\n"
         "\n"
         "  --base-url URL        the site's address, in place of "
         "Quillon.ini's "
         "first line\n"
         "  --check               list broken links, fragments and resources,\n"
         "                        letter-case mismatches and orphan pages\n"
         "  --format FORMAT       --check lines as text (default) or as "
         "GitHub Actions\n"
         "                        annotations (github)\n"
         "  --ignore PATTERN      report no broken link, fragment or resource "
         "whose target\n"
         "                        matches PATTERN (repeatable)\n"
         "  --no-fragments        do not check the fragments that links name\n"
         "  --report FILE         write the link report as JSON to FILE "
         "(- for standard output)\n"
         "  --all-pages           list noindex, redirect and "
         "canonical-elsewhere "
         "pages in the\n"
         "                        sitemap too\n"
         "  --exclude PATTERN     leave pages matching PATTERN out of the "
         "sitemap (repeatable)\n"
         "  --lastmod SOURCE      lastmod from mtime (default), git or none\n"
         "  --output-dir DIR      write sitemap.xml and sitemap.txt into the "
         "folder DIR;\n"
         "                        the site folder is then only read\n"
         "  --wait SECONDS        wait at most SECONDS (default 60) while "
         "another process\n"
         "                        holds the output folder's lock; 0 fails at "
         "once\n"
         "  -q, --quiet           no completion message\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "\n"
         "Exit codes: 0 done (or no index page: nothing written), 1 a file "
         "could not be\n"
         "read or written, 2 a bad command line, 3 --check found a broken "
         "link,\nfragment or resource.\n";
}

}  // namespace quillon
