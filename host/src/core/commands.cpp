/*
 * Defines the commands the page can call and the checks behind them. A handler validates its JSON
 * fields, then works through the shared ReadScope or HostServices and answers with a Result.
 * Chosen, dropped and remembered paths are granted to the scope, and reads and existence checks
 * ask that same scope first, so a grant must come before the read that relies on it. run_command
 * wraps each handler so that only its first reply goes out, even when it throws.
 */
#include "core/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/confined_open.hpp"
#include "core/wire_json.hpp"

namespace pagewick {

// Closes the descriptor held so far, then takes the other's and leaves -1 there, so each
// descriptor has one owner that closes it. Without the self-check, assigning an object to itself
// would close the descriptor it keeps.
FileBody& FileBody::operator=(FileBody&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

FileBody::~FileBody() {
  if (fd_ >= 0) ::close(fd_);
}

bool PermissionSet::admits(std::string_view label, std::string_view name) const {
  return label == label_ && commands_.find(name) != commands_.end();
}

namespace {

Failure argument_error(const char* name, const char* expected) {
  return Failure{Status::bad_request, std::string("invalid args `") + name + "`: expected " + expected};
}

// C calls such as open stop at a NUL, so a path holding one could be checked as one text and used
// as another.
bool holds_nul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

Failure forbidden_path(const std::string& path) {
  return Failure{Status::forbidden, "forbidden path: " + display_text(path)};
}

}  // namespace

// A missing field, a null and a value of another type get the same error. An empty text passes;
// callers that mind must check for it.
Result<std::string> text_field(const nlohmann::json& fields, const char* name) {
  if (!fields.is_object()) return argument_error(name, "a text");
  const auto it = fields.find(name);
  if (it == fields.end() || !it->is_string()) return argument_error(name, "a text");
  const auto& text = it->get_ref<const std::string&>();
  if (holds_nul(text)) return argument_error(name, "a text without NUL");
  return text;
}

// One bad item refuses the whole list, so callers never work on part of it. An empty list is
// valid.
Result<std::vector<std::string>> text_list_field(const nlohmann::json& fields, const char* name) {
  if (!fields.is_object()) return argument_error(name, "a list of texts");
  const auto it = fields.find(name);
  if (it == fields.end() || !it->is_array()) return argument_error(name, "a list of texts");
  std::vector<std::string> out;
  out.reserve(it->size());
  for (const auto& item : *it) {
    if (!item.is_string() || holds_nul(item.get_ref<const std::string&>())) {
      return argument_error(name, "a list of texts without NUL");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Absent or null options, and absent or null members, keep their defaults, while a wrong type is
// refused. Members with other names are ignored.
Result<DialogOptions> dialog_options(const nlohmann::json& fields) {
  DialogOptions options;
  if (!fields.is_object()) return argument_error("options", "a record");
  const auto it = fields.find("options");
  if (it == fields.end() || it->is_null()) return options;
  if (!it->is_object()) return argument_error("options", "a record");
  if (const auto m = it->find("multiple"); m != it->end() && !m->is_null()) {
    if (!m->is_boolean()) return argument_error("options.multiple", "true or false");
    options.multiple = m->get<bool>();
  }
  if (const auto f = it->find("filters"); f != it->end() && !f->is_null()) {
    if (!f->is_array()) return argument_error("options.filters", "a list of filters");
    for (const auto& filter : *f) {
      if (!filter.is_object()) return argument_error("options.filters", "a list of filters");
      auto name = text_field(filter, "name");
      // The inner failure would name only "name"; this one tells the caller that the fault lies in
      // options.filters.
      if (!name) return argument_error("options.filters", "filters with a `name` text");
      auto extensions = text_list_field(filter, "extensions");
      if (!extensions) return argument_error("options.filters", "filters with an `extensions` list");
      options.filters.push_back({std::move(*name), std::move(*extensions)});
    }
  }
  return options;
}

// Resolves the path within the scope, notes the file's identity, opens it and compares the two
// before handing out the descriptor. The error texts show the path as the caller gave it, not the
// resolved one.
Result<FileBody> open_admitted(const ReadScope& scope, const std::string& path) {
  const auto resolved = scope.resolve(path);
  if (!resolved) return forbidden_path(path);
  const auto cannot_read = [&](int err) {
    // strerror's text follows the locale; the answer carries only UTF-8.
    return Failure{err == ENOENT ? Status::not_found : Status::failed,
                   "cannot read " + display_text(path) + ": " + display_text(std::strerror(err))};
  };
  // Taken before the open so that the device and inode can be compared with those of the opened
  // file. A file replaced between the two calls has another identity and is refused.
  struct stat checked {};
  if (::stat(resolved->c_str(), &checked) != 0) return cannot_read(errno);
  // The canonical form holds no link: opening it without following any means that a folder
  // swapped for a link on the way, even while this runs, fails instead of leading elsewhere.
  const int fd = open_without_links(*resolved, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return cannot_read(errno);
  // Takes ownership at once, so each early return below closes the descriptor.
  FileBody body(fd, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return cannot_read(errno);
  if (st.st_dev != checked.st_dev || st.st_ino != checked.st_ino) {
    return Failure{Status::failed, "cannot read " + display_text(path) + ": it changed while it was opened"};
  }
  // A folder, a pipe or a device is never a document, and a pipe would block the reader.
  if (!S_ISREG(st.st_mode)) return Failure{Status::failed, "not a regular file: " + display_text(path)};
  // O_NONBLOCK lets the open return even when the path is a pipe without a writer. The file is
  // known to be regular by now, so the flag is cleared; a failure here does not fail the open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // release hands the descriptor over without closing it. The size comes from the open file, not
  // from the earlier lookup by path.
  return FileBody(body.release(), static_cast<std::int64_t>(st.st_size));
}

Result<FileBody> read_whole_file(const ReadScope& scope, const std::string& path) {
  auto body = open_admitted(scope, path);
  // No content is read here: the result is an open descriptor with its size. Failures of
  // open_admitted leave through this line as well, and a file of exactly the limit is already too
  // large.
  if (!body || body->size() < kWholeReadLimit) return body;
  // For the message only: 5,368,709,120 bytes divided by 2^30 shows as "5.0 GiB".
  const double gib = static_cast<double>(body->size()) / static_cast<double>(std::int64_t{1} << 30);
  char size[64];
  std::snprintf(size, sizeof size, "%.1f GiB (%lld bytes)", gib, static_cast<long long>(body->size()));
  return Failure{Status::too_large, "file too large: " + display_text(path) + " is " + size +
                                        "; the most a read takes is less than 4 GiB"};
}

// A path outside the scope is a failure, not false, so the caller can tell "not allowed" from "not
// there".
Result<bool> path_exists(const ReadScope& scope, const std::string& path) {
  const auto resolved = scope.resolve(path);
  if (!resolved) return forbidden_path(path);
  // Looked up without following links, like the read: a link swapped in on the way answers false.
  const int fd = open_without_links(*resolved, O_PATH | O_NOFOLLOW);
  // Any failed open answers false, not just a missing file. O_PATH needs no read permission on the
  // file itself, so an unreadable file still counts as existing.
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool url_in_scope(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "mailto" || scheme == "tel" || scheme == "http" || scheme == "https";
}

Result<Unit> admit_url(const std::string& url) {
  if (!url_in_scope(url)) return Failure{Status::forbidden, "url not allowed: " + display_text(url)};
  return Unit{};
}

bool has_pdf_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Something must stand before the extension: ".pdf" alone has four characters and fails, "a.PDF"
  // has five and passes.
  if (name.size() <= 4) return false;
  std::string ext(name.substr(name.size() - 4));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".pdf";
}

Result<Unit> remember_open_paths(ReadScope& scope, const std::vector<std::string>& paths) {
  const auto full = [] {
    return Failure{Status::too_large, "the read scope holds its most paths (" +
                                          std::to_string(ReadScope::kMaxRuntimeEntries) + " entries)"};
  };
  // A list longer than the scope could ever hold is refused before anything is granted.
  if (paths.size() > ReadScope::kMaxRuntimeEntries) return full();
  for (const auto& path : paths) {
    // Any script in the page can send this command: only documents the interface could have
    // opened by path are granted, and a link only when what it leads to is a document too, so a
    // grant never reaches a file the caller did not name as a document.
    if (path.empty() || !has_pdf_name(path)) continue;
    // Checked for each document after the name test, so skipped names never cause this failure.
    // Paths granted earlier in the list stay granted.
    if (scope.full()) return full();
    if (const auto canonical = scope.canonical(path); canonical && !has_pdf_name(*canonical)) continue;
    // The result is not looked at: one path that cannot be granted does not stop the rest.
    scope.grant_file(path);
  }
  return Unit{};
}

Result<std::string> grant_chosen_file(ReadScope& scope, const std::string& path) {
  if (!scope.grant_file(path)) {
    return Failure{Status::failed, "could not grant the chosen file: " + display_text(path)};
  }
  // Answers with the path as it was chosen, so the page can send the same text back when it reads
  // the file.
  return path;
}

void grant_dropped_paths(ReadScope& scope, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    std::error_code ec;
    // With ec, a failed lookup is reported instead of thrown, so one bad path cannot end the loop.
    // Whatever is not a regular file goes to grant_folder.
    if (std::filesystem::is_regular_file(path, ec) && !ec) {
      scope.grant_file(path);
    } else {
      scope.grant_folder(path);
    }
  }
}

void run_command(const CommandSpec& spec, const nlohmann::json& fields, const Reply& reply) {
  // A handler that throws may or may not have replied; the reply it did not send is sent here.
  auto replied = std::make_shared<std::atomic<bool>>(false);
  // A handler may keep this reply and call it after run_command has returned, perhaps on another
  // thread. The flag is therefore shared and atomic, and exchange lets exactly one caller through.
  Reply once = [replied, reply](Result<Answer> result) {
    if (replied->exchange(true)) return;
    reply(std::move(result));
  };
  try {
    // The catches cover only what is thrown during this call; a callback that the handler leaves
    // behind runs outside them.
    spec.handler(fields, once);
  } catch (const std::exception& error) {
    once(Failure{Status::failed, std::string("command failed: ") + error.what()});
  } catch (...) {
    once(Failure{Status::failed, "command failed"});
  }
}

// The handlers hold scope and services by reference, so both must outlive the table and any
// callback still pending.
CommandTable CommandTable::standard(ReadScope& scope, HostServices& services, std::string window_label) {
  const auto value = [](nlohmann::json v) { return Result<Answer>(Answer(std::move(v))); };
  std::vector<CommandSpec> commands;
  commands.push_back(
      {command::kOpenFileDialog, RunOn::main, [&scope, &services](const nlohmann::json& fields, Reply reply) {
         auto options = dialog_options(fields);
         if (!options) return reply(options.failure());
         // Copied out because the options end with this call, while the callback may run later.
         const bool multiple = options->multiple;
         services.choose_files(multiple, std::move(options->filters),
                               [&scope, multiple, reply](Result<std::vector<std::string>> chosen) {
                                 if (!chosen) return reply(chosen.failure());
                                 // No chosen file is an answer of null, not an error. The check
                                 // also guarantees that paths.front() below has an element.
                                 if (chosen->empty()) return reply(Answer(nlohmann::json(nullptr)));
                                 nlohmann::json paths = nlohmann::json::array();
                                 for (const auto& path : *chosen) {
                                   auto granted = grant_chosen_file(scope, path);
                                   // One failed grant fails the whole answer, though files granted
                                   // before it stay in the scope.
                                   if (!granted) return reply(granted.failure());
                                   paths.push_back(*granted);
                                 }
                                 // With multiple set the answer is a list even for one file;
                                 // otherwise it is a single text.
                                 reply(Answer(multiple ? paths : paths.front()));
                               });
       }});
  // back() is the command just added, so this line must directly follow its push_back.
  // Bridge::admit reads the flag before the command runs.
  commands.back().needs_user_action = true;
  commands.push_back({command::kReadFile, RunOn::worker, [&scope](const nlohmann::json& fields, Reply reply) {
                        auto path = text_field(fields, "path");
                        if (!path) return reply(path.failure());
                        auto body = read_whole_file(scope, *path);
                        if (!body) return reply(body.failure());
                        reply(Answer(std::move(*body)));
                      }});
  commands.push_back(
      {command::kPathExists, RunOn::worker, [&scope, value](const nlohmann::json& fields, Reply reply) {
         auto path = text_field(fields, "path");
         if (!path) return reply(path.failure());
         auto exists = path_exists(scope, *path);
         if (!exists) return reply(exists.failure());
         reply(value(*exists));
       }});
  commands.push_back(
      {command::kOpenUrl, RunOn::worker, [&services, value](const nlohmann::json& fields, Reply reply) {
         auto url = text_field(fields, "url");
         if (!url) return reply(url.failure());
         // The scheme is checked before launch_uri, so a refused address never reaches the system.
         auto admitted = admit_url(*url);
         if (!admitted) return reply(admitted.failure());
         auto launched = services.launch_uri(*url);
         if (!launched) return reply(launched.failure());
         reply(value(nullptr));
       }});
  commands.back().needs_user_action = true;
  commands.push_back({command::kCloseWindow, RunOn::main,
                      [&services, value, window_label](const nlohmann::json& fields, Reply reply) {
                        auto label = text_field(fields, "label");
                        if (!label) return reply(label.failure());
                        if (*label != window_label) {
                          return reply(Failure{Status::not_found, "no window " + display_text(*label)});
                        }
                        // The answer goes out before the close, since the page waiting for it goes
                        // away with the window.
                        reply(value(nullptr));
                        services.close_window();
                      }});
  // Each path may need the file system: on a worker, so the window never waits for a long list.
  commands.push_back({command::kRememberOpenPaths, RunOn::worker,
                      [&scope, value](const nlohmann::json& fields, Reply reply) {
                        auto paths = text_list_field(fields, "paths");
                        if (!paths) return reply(paths.failure());
                        auto granted = remember_open_paths(scope, *paths);
                        if (!granted) return reply(granted.failure());
                        reply(value(nullptr));
                      },
                      kPathListBodyLimit});
  // Collected from the list itself, so each command in the table is also permitted for this
  // window. This must happen before the list is moved away below.
  std::set<std::string, std::less<>> names;
  for (const auto& spec : commands) names.insert(spec.name);
  return CommandTable(std::move(commands), PermissionSet(std::move(window_label), std::move(names)));
}

// A body longer than this exceeds the limit of each command; an empty table gives 0.
std::size_t CommandTable::max_body() const {
  std::size_t most = 0;
  for (const auto& spec : commands_) most = std::max(most, spec.max_body);
  return most;
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  for (const auto& spec : commands_) {
    // The pointer refers into the table's own list, so it is valid only as long as the table is.
    // Bridge::admit_head passes it on in its result.
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace pagewick
