/*
 * Opens an absolute path so that no link on it is followed. One openat2 call does the whole job
 * where headers and kernel allow it; otherwise a walk from "/" holds each folder's descriptor just
 * long enough to open the next name below it. Failures reach the caller as -1, and closing the
 * held descriptors leaves errno untouched.
 */
#include "core/confined_open.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define PAGEWICK_HAVE_OPENAT2 1
#endif

namespace pagewick {

namespace {

// Closes a descriptor on every way out of a scope, keeping errno as it was.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(-1); }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// Expects a leading slash, which the caller has checked. Names are opened relative to the folder
// already held, so swapping a parent for a link afterwards cannot redirect the walk.
int open_by_walk(std::string_view path, int flags) {
  Descriptor dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  std::size_t i = 1;
  for (;;) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::size_t next = end;
    while (next < path.size() && path[next] == '/') ++next;
    // Trailing slashes are skipped before this test, so in "/a/b//" the name "b" counts as last
    // and gets the caller's flags.
    const bool last = next >= path.size();
    const std::string name(path.substr(i, end - i));
    if (name == "..") {
      errno = EXDEV;
      return -1;
    }
    if (last) {
      return ::openat(dir.get(), name.empty() ? "." : name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    }
    const int child = ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return -1;
    dir.reset(child);
    i = next;
  }
}

}  // namespace

int open_without_links(const std::string& path, int flags, LinkFreeOpen how) {
  if (path.empty() || path.front() != '/') {
    errno = EINVAL;
    return -1;
  }
#ifdef PAGEWICK_HAVE_OPENAT2
  if (how == LinkFreeOpen::kernel) {
    Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) return -1;
    // RESOLVE_BENEATH refuses an absolute path, so the leading slashes go and "/" alone becomes
    // ".".
    std::string_view relative(path);
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    const std::string below = relative.empty() ? "." : std::string(relative);
    open_how request{};
    request.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    request.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, root.get(), below.c_str(), &request, sizeof request);
    // Kernels before 5.6 (or a filter that hides the call) answer ENOSYS: walk instead.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  }
#else
  (void)how;
#endif
  return open_by_walk(path, flags);
}

}  // namespace pagewick
