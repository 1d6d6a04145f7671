// GTK 3 + WebKitGTK backend: needs gtk+-3.0 and webkit2gtk-4.1 (libsoup 3).
// This folder only translates between the toolkit and the portable core in host/src/core.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/assets.hpp"
#include "core/bridge.hpp"
#include "core/expanded_assets.hpp"
#include "core/read_scope.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/paced_bodies.hpp"
#include "platform/gtk/worker_pool.hpp"

namespace pagewick::gtk {

struct UserFolders {
  std::string config, data, cache, log, profile;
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

// What start-up prepares before the context is built: the key and the bridge script.
struct HostSetup {
  std::string key;
  std::string bridge_script;
};

// Built on the 8 MiB-stack thread: identity, asset table and read scope.
struct HostContext {
  HostSetup setup;
  AssetTable assets;
  UserFolders folders;
  std::unique_ptr<ReadScope> scope;
};

std::unique_ptr<HostContext> build_context(HostSetup setup);

// The toolkit's side of the commands: dialogs, handing addresses to the system, the window.
class GtkServices final : public HostServices {
 public:
  explicit GtkServices(HostApp& app) : app_(app) {}
  void choose_files(bool multiple, std::vector<FileFilter> filters,
                    std::function<void(Result<std::vector<std::string>>)> done) override;
  Result<Unit> launch_uri(const std::string& url) override;
  void close_window() override;

 private:
  HostApp& app_;
};

class HostApp {
 public:
  explicit HostApp(std::unique_ptr<HostContext> context);
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Creates the window and its web view and starts loading the entry document.
  void start();
  // The process's exit status once the main loop has ended.
  int exit_status() const { return exit_status_; }

  HostContext& context() { return *context_; }
  ReadScope& scope() { return *context_->scope; }
  const Bridge& bridge() const { return *bridge_; }
  GtkWindow* window() { return window_; }
  WebKitWebView* web_view() { return web_view_; }
  WorkerPool& workers() { return workers_; }

  // One dialog at a time: the file dialog and the save dialog each take this first.
  bool take_dialog() { return !std::exchange(dialog_open_, true); }
  void release_dialog() { dialog_open_ = false; }

  void dispatch_event(const char* event, const nlohmann::json& payload);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void close();

 private:
  void create_web_context();
  void create_window();
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer);
  void handle_bridge_request(WebKitURISchemeRequest* request);
  void install_user_input_watch();

  std::unique_ptr<HostContext> context_;
  std::unique_ptr<GtkServices> services_;
  std::unique_ptr<Bridge> bridge_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  bool loaded_once_ = false;
  bool closing_ = false;          // the window may go now: the page asked, or it was given its time
  bool close_requested_ = false;  // the page has been told that the user closes the window
  bool dialog_open_ = false;
  int exit_status_ = 0;
  ExpandedAssets expanded_assets_;
  // Asset bodies go out no faster than the web process takes them, so a page that asks for many
  // and reads none cannot pile them up in this process. 8 MiB holds every asset a normal start or
  // document open asks for at once (3 MB in all), so those never wait; a bridge answer queued
  // behind a flood waits for at most this much to drain. A checkpoint every 512 KiB keeps the
  // queue busy while earlier checkpoints are answered. A page asks for a few dozen assets; 8,192
  // bodies under way cost WebKit about 100 MiB here, and requests past them are refused.
  std::shared_ptr<BodyPacer> body_pacer_ =
      std::make_shared<BodyPacer>(DeliveryWindow::Limits{8u << 20, 512u << 10, 8192});
  // Last, so that it is drained before anything its work uses goes.
  WorkerPool workers_;
  std::unique_ptr<DropState> drops_;
  void install_drop_handling();
  friend struct DropHandlers;
};

// Downloads started by the page ask where to save with the system's save dialog.
void install_download_handling(WebKitWebContext* context, HostApp& app);

// WebKit's GPU paths, chosen from the GL the window gets; called before the page loads.
void choose_acceleration_settings(WebKitSettings* settings);

// The web-process extension of the descriptor read route: found beside the executable, optional.
std::optional<std::string> find_web_extension_folder();
void load_web_extension(WebKitWebContext* context);
// Answers the extension's read requests on the window's web view.
void install_descriptor_reads(HostApp& app);

// Dialogs on the main loop.
void show_open_file_dialog(HostApp& app, bool multiple, const std::vector<FileFilter>& filters,
                           std::function<void(Result<std::vector<std::string>>)> done);
// The save dialog's chosen path, or nullopt when the user cancelled.
std::optional<std::string> ask_save_path(GtkWindow* parent, const std::string& suggested_name);
void show_runtime_missing_dialog(GtkWindow* parent);
GObjectPtr<GdkPixbuf> window_icon(const AssetTable& assets);

}  // namespace pagewick::gtk
