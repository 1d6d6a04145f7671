// GTK 3 + WebKitGTK backend: needs gtk+-3.0 and webkit2gtk-4.1 (libsoup 3).
// This folder only translates between the toolkit and the portable core in host/src/core.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/assets.hpp"
#include "core/bridge.hpp"
#include "core/read_scope.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace pagewick::gtk {

struct UserFolders {
  std::string config, data, local_data, cache, log, profile;
  static UserFolders from_environment();
};

class HostApp;

// One external drag of files over the web view.
struct DropState {
  GdkDragContext* drag = nullptr;  // the external drag in progress; compared, never dereferenced late
  bool requested = false;
  bool have_paths = false;
  bool entered = false;
  bool dropping = false;
  std::vector<std::string> paths;
  int x = 0, y = 0;
  guint pending_leave = 0;

  void reset() {
    if (pending_leave) g_source_remove(pending_leave);
    *this = DropState{};
  }
};

// One command request waiting for its answer; answers exactly once, on the main thread.
class PendingCommand {
 public:
  PendingCommand(WebKitURISchemeRequest* request, nlohmann::json fields);
  const nlohmann::json& fields() const { return fields_; }
  void answer(const nlohmann::json& value);
  void fail(const Failure& failure);
  void answer_stream(GObjectPtr<GInputStream> stream, gint64 size);

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  nlohmann::json fields_;
};

using CommandHandler = std::function<void(HostApp&, std::shared_ptr<PendingCommand>)>;

// A host service: a named group of commands.
struct HostService {
  std::string name;
  std::map<std::string, CommandHandler> commands;
};

// What start-up prepares before the context is built: the key, the bridge script, the services
// in their registration order and the program's own command handler.
struct HostSetup {
  std::string key;
  std::string bridge_script;
  std::vector<HostService> services;
  std::map<std::string, CommandHandler> own_commands;
};

// Built on the 8 MiB-stack thread: identity, asset table, permission set and read scope.
struct HostContext {
  HostSetup setup;
  AssetTable assets;
  PermissionSet permissions;
  UserFolders folders;
  std::unique_ptr<ReadScope> scope;
};

std::unique_ptr<HostContext> build_context(HostSetup setup);

// The services of this backend, in the order they are registered.
HostService dialog_service();
HostService file_system_service();
HostService url_opener_service();
CommandHandler remember_open_paths_handler();
HostService window_commands();

class HostApp {
 public:
  explicit HostApp(std::unique_ptr<HostContext> context);
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Creates the window and its web view and starts loading the entry document.
  void start();

  HostContext& context() { return *context_; }
  ReadScope& scope() { return *context_->scope; }
  GtkWindow* window() { return window_; }
  WebKitWebView* web_view() { return web_view_; }

  void dispatch_event(const char* event, const nlohmann::json& payload);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void close();

 private:
  void create_web_context();
  void create_window();
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  void handle_bridge_request(WebKitURISchemeRequest* request);

  std::unique_ptr<HostContext> context_;
  std::map<std::string, CommandHandler> handlers_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  bool loaded_once_ = false;
  std::unique_ptr<DropState> drops_;
  void install_drop_handling();
  friend struct DropHandlers;
};

// Runs work on a GTask worker thread, then done on the main thread.
void run_on_worker(std::function<void()> work, std::function<void()> done);

// WebKit's GPU paths, chosen from the GL the window gets; called before the page loads.
void choose_acceleration_settings(GtkWindow* window, WebKitSettings* settings);

// The web-process extension of the descriptor read route: found beside the executable, optional.
std::optional<std::string> find_web_extension_folder();
void load_web_extension(WebKitWebContext* context);
// Answers the extension's read requests on the window's web view.
void install_descriptor_reads(HostApp& app);

// Dialogs on the main loop.
void show_open_file_dialog(HostApp& app, std::shared_ptr<PendingCommand> pending);
void show_runtime_missing_dialog(GtkWindow* parent);
GObjectPtr<GdkPixbuf> window_icon(const AssetTable& assets);

}  // namespace pagewick::gtk
