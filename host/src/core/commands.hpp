// The command table: every command the page may send, which thread runs it and its typed handler.
// The permission set is derived from it, so a command exists in exactly one place.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/read_scope.hpp"
#include "core/result.hpp"

namespace pagewick {

namespace command {
inline constexpr const char* kOpenFileDialog = "open_file_dialog";
inline constexpr const char* kReadFile = "read_file";
inline constexpr const char* kPathExists = "path_exists";
inline constexpr const char* kOpenUrl = "open_url";
inline constexpr const char* kCloseWindow = "close_window";
inline constexpr const char* kRememberOpenPaths = "remember_open_paths";
}  // namespace command

// An open file whose bytes are the answer; owns the descriptor.
class FileBody {
 public:
  FileBody(int fd, std::int64_t size) : fd_(fd), size_(size) {}
  FileBody(FileBody&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  FileBody& operator=(FileBody&& other) noexcept;
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
  ~FileBody();
  int fd() const { return fd_; }
  // Hands the descriptor over; the caller closes it.
  int release() { return std::exchange(fd_, -1); }
  std::int64_t size() const { return size_; }

 private:
  int fd_;
  std::int64_t size_;
};

using Answer = std::variant<nlohmann::json, FileBody>;
// Called exactly once per command, from any thread.
using Reply = std::function<void(Result<Answer>)>;

enum class RunOn { main, worker };

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// What only the toolkit can do.
class HostServices {
 public:
  virtual ~HostServices() = default;
  // Main thread. done gets the chosen paths, none when the user cancelled.
  virtual void choose_files(bool multiple, std::vector<FileFilter> filters,
                            std::function<void(Result<std::vector<std::string>>)> done) = 0;
  // Worker thread. Hands an address that is already in the URL scope to the system.
  virtual Result<Unit> launch_uri(const std::string& url) = 0;
  // Main thread; closes the window once the current answer has gone out.
  virtual void close_window() = 0;
};

// Commands carry a few kilobytes; only the history's paths at start may need more.
inline constexpr std::size_t kCommandBodyLimit = 64 * 1024;
inline constexpr std::size_t kPathListBodyLimit = 8 * 1024 * 1024;

// The largest file read_file answers whole: the page holds it in one array, which cannot be larger.
inline constexpr std::int64_t kWholeReadLimit = std::int64_t{4} << 30;

struct CommandSpec {
  std::string name;
  RunOn run_on;
  std::function<void(const nlohmann::json& fields, Reply reply)> handler;
  std::size_t max_body = kCommandBodyLimit;
  // Shows a dialog or hands something to the system: only right after a user action.
  bool needs_user_action = false;
};

// The commands a window may send, fixed at build time.
class PermissionSet {
 public:
  PermissionSet(std::string label, std::set<std::string, std::less<>> commands)
      : label_(std::move(label)), commands_(std::move(commands)) {}
  bool admits(std::string_view label, std::string_view command) const;

 private:
  std::string label_;
  std::set<std::string, std::less<>> commands_;
};

class CommandTable {
 public:
  // The interface's commands over this scope and these services (both outlive the table).
  static CommandTable standard(ReadScope& scope, HostServices& services, std::string window_label);

  const CommandSpec* find(std::string_view name) const;
  const std::vector<CommandSpec>& commands() const { return commands_; }
  const PermissionSet& permissions() const { return permissions_; }
  // The largest body any command accepts: the most a request's body is read to.
  std::size_t max_body() const;

 private:
  CommandTable(std::vector<CommandSpec> commands, PermissionSet permissions)
      : commands_(std::move(commands)), permissions_(std::move(permissions)) {}
  std::vector<CommandSpec> commands_;
  PermissionSet permissions_;
};

// Runs a command's handler; anything it throws becomes a 500 answer instead of leaving the host.
void run_command(const CommandSpec& spec, const nlohmann::json& fields, const Reply& reply);

// Field readers: a missing field, one of the wrong type or a text holding NUL is an argument error.
Result<std::string> text_field(const nlohmann::json& fields, const char* name);
Result<std::vector<std::string>> text_list_field(const nlohmann::json& fields, const char* name);
struct DialogOptions {
  bool multiple = false;
  std::vector<FileFilter> filters;
};
Result<DialogOptions> dialog_options(const nlohmann::json& fields);

// Read-file: the admitted file opened for reading (regular files only, no link followed anywhere
// on the way, and the file opened is the file that was checked).
Result<FileBody> open_admitted(const ReadScope& scope, const std::string& path);
// The whole-file answer of read_file: refused above kWholeReadLimit with the size named.
Result<FileBody> read_whole_file(const ReadScope& scope, const std::string& path);
// Path-exists: whether anything exists at an admitted path.
Result<bool> path_exists(const ReadScope& scope, const std::string& path);
// mailto, tel, http and https addresses (scheme in any letter case).
bool url_in_scope(std::string_view url);
Result<Unit> admit_url(const std::string& url);
// Grants each non-empty path named "*.pdf" (any case) whose link target, if any, is one too. Fails
// on a list longer than the read scope can hold, and once the scope is full.
Result<Unit> remember_open_paths(ReadScope& scope, const std::vector<std::string>& paths);
// The dialog's chosen file gets the file grant before the command answers with it.
Result<std::string> grant_chosen_file(ReadScope& scope, const std::string& path);
// Dropped items: regular files by the file grant, anything else by the folder grant.
void grant_dropped_paths(ReadScope& scope, const std::vector<std::string>& paths);

bool has_pdf_name(std::string_view path);

}  // namespace pagewick
