// The physical floor for Quillon on a site folder: opens every .htm, .html
// and .php file below the folder, reads it whole and counts "<a " (a in
// either case) with memchr. Nothing else. Prints pages, bytes and anchors.
//
//   floor_scan [--threads N] SITE_DIR
//
// With one thread (the default) pages are read as the folder walk meets
// them. With N > 1 the walk first lists every page (that listing is part of
// the time, as Quillon lists folders too); then N threads take pages from
// that one list in turn, each reading into its own buffer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One reader's buffer and totals.
struct Reader {
  std::vector<char> buffer = std::vector<char>(1 << 20);
  unsigned long long pages = 0, bytes = 0, anchors = 0;
};

bool IsPage(const char* name) {
  const std::size_t n = std::strlen(name);
  auto ends = [&](const char* s) {
    const std::size_t k = std::strlen(s);
    return n > k && std::strcmp(name + n - k, s) == 0;
  };
  return ends(".htm") || ends(".html") || ends(".php");
}

void ReadPage(const std::string& path, Reader& reader) {
  std::vector<char>& buffer = reader.buffer;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::size_t len = 0;
  for (;;) {
    if (len == buffer.size()) buffer.resize(buffer.size() * 2);
    const ssize_t n = ::read(fd, buffer.data() + len, buffer.size() - len);
    if (n <= 0) break;
    len += static_cast<std::size_t>(n);
  }
  ::close(fd);
  ++reader.pages;
  reader.bytes += len;
  const char* p = buffer.data();
  const char* end = p + len;
  while (end - p >= 3) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p - 2));
    if (lt == nullptr) break;
    if ((lt[1] == 'a' || lt[1] == 'A') && lt[2] == ' ') ++reader.anchors;
    p = lt + 1;
  }
}

// Walks the tree below dir; each page is read at once when reader is given,
// or else appended to pages.
void Walk(const std::string& dir, Reader* reader,
          std::vector<std::string>* pages) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> folders;
  while (struct dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' &&
        (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) {
      continue;
    }
    std::string path = dir + "/" + e->d_name;
    if (e->d_type == DT_DIR) {
      folders.push_back(std::move(path));
    } else if (e->d_type == DT_REG && IsPage(e->d_name)) {
      if (reader != nullptr) {
        ReadPage(path, *reader);
      } else {
        pages->push_back(std::move(path));
      }
    }
  }
  ::closedir(d);
  for (const auto& f : folders) Walk(f, reader, pages);
}

int Usage() {
  std::fprintf(stderr, "usage: floor_scan [--threads N] SITE_DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--threads") == 0) {
    if (arg + 1 >= argc) return Usage();
    char* end = nullptr;
    const long n = std::strtol(argv[arg + 1], &end, 10);
    if (*argv[arg + 1] == 0 || *end != 0 || n < 1 || n > 256) return Usage();
    threads = static_cast<int>(n);
    arg += 2;
  }
  if (argc - arg != 1) return Usage();
  const std::string site = argv[arg];

  std::vector<Reader> readers(threads);
  if (threads == 1) {
    Walk(site, &readers[0], nullptr);
  } else {
    std::vector<std::string> pages;
    Walk(site, nullptr, &pages);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (Reader& reader : readers) {
      workers.emplace_back([&pages, &next, &reader] {
        for (;;) {
          const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
          if (i >= pages.size()) break;
          ReadPage(pages[i], reader);
        }
      });
    }
    for (std::thread& t : workers) t.join();
  }
  unsigned long long pages = 0, bytes = 0, anchors = 0;
  for (const Reader& r : readers) {
    pages += r.pages;
    bytes += r.bytes;
    anchors += r.anchors;
  }
  std::printf("pages=%llu bytes=%llu anchors=%llu\n", pages, bytes, anchors);
  return 0;
}
