/*
 * Ties the desktop program together: it works out the user's folders, builds the bridge and its
 * commands, sets up a sandboxed WebKit context, and runs one window with one web view. start()
 * makes the context before the window, because the view is constructed with it and loads its page
 * through the scheme registered there. Signal handlers then note user input, filter navigation,
 * recover from a dead web process and steer closing. They share the flags loaded_once_,
 * close_requested_ and closing_, and the raw window and view pointers, which turn null when the
 * window is destroyed.
 */
#include "platform/gtk/host_app.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/identity.hpp"

namespace pagewick::gtk {

namespace {
using AppInfoPtr = OwnedPtr<WebKitApplicationInfo, webkit_application_info_unref>;
}  // namespace

UserFolders UserFolders::from_environment() {
  // g_build_filename stops at the first null argument, so a null rest yields just base/kBundleId,
  // while "logs" adds one more level.
  const auto join = [](const char* base, const char* rest) {
    GCharPtr path(g_build_filename(base, identity::kBundleId, rest, nullptr));
    return std::string(path.get());
  };
  UserFolders f;
  f.config = join(g_get_user_config_dir(), nullptr);
  // The data folder is also the local-data folder: this platform keeps no roaming data apart.
  f.data = join(g_get_user_data_dir(), nullptr);
  f.cache = join(g_get_user_cache_dir(), nullptr);
  f.log = join(g_get_user_data_dir(), "logs");
  // The profile lies inside the data folder, yet build_context hands it to the read scope in a
  // separate list from the data folder itself.
  f.profile = join(g_get_user_data_dir(), identity::kProfileFolder);
  return f;
}

std::unique_ptr<HostContext> build_context(HostSetup setup) {
  auto folders = UserFolders::from_environment();
  // The scope copies the folder paths, so it has to be built before folders is moved into the
  // context below.
  auto scope = std::make_unique<ReadScope>(
      PathRules::native(), std::vector<std::string>{folders.config, folders.data, folders.cache, folders.log},
      std::vector<std::string>{folders.profile}, canonical_through_ancestor);
  return std::unique_ptr<HostContext>(
      new HostContext{std::move(setup), embedded_assets(), std::move(folders), std::move(scope)});
}

HostApp::HostApp(std::unique_ptr<HostContext> context)
    : context_(std::move(context)), services_(std::make_unique<GtkServices>(*this)) {
  // Made in the body because the command table needs the scope and the services that the
  // initializers set up. The web view and window come later, in start().
  bridge_ =
      std::make_unique<Bridge>(BridgeConfig{identity::kOrigin, context_->setup.key, identity::kWindowLabel},
                               CommandTable::standard(*context_->scope, *services_, identity::kWindowLabel));
}

// Everything here has to be in place before the first page load: sandbox, scheme and extension
// settings must be known when WebKit starts the web process.
void HostApp::create_web_context() {
  const auto& profile = context_->folders.profile;
  // The cache is kept inside the profile folder, so all that WebKit stores for this context stays
  // under one directory.
  GCharPtr cache(g_build_filename(profile.c_str(), "Cache", nullptr));
  auto data_manager = adopt(webkit_website_data_manager_new("base-data-directory", profile.c_str(),
                                                            "base-cache-directory", cache.get(), nullptr));
  web_context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // The web process runs confined: it sees none of the user's files, only what the host answers.
  webkit_web_context_set_sandbox_enabled(web_context_.get(), TRUE);
  install_download_handling(web_context_.get(), *this);
  webkit_web_context_register_uri_scheme(
      web_context_.get(), identity::kScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<HostApp*>(self)->handle_scheme_request(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  // Marked secure, the scheme's content is not treated as insecure content; marked CORS-enabled,
  // the scheme accepts cross-origin requests under CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, identity::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, identity::kScheme);
  load_web_extension(web_context_.get());

#ifdef PAGEWICK_AUTOMATION
  // Test builds only: WebKitWebDriver attaches through the context's automation session.
  webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
  g_signal_connect(web_context_.get(), "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                     AppInfoPtr info(webkit_application_info_new());
                     webkit_application_info_set_name(info.get(), identity::kProductName);
                     webkit_application_info_set_version(info.get(), identity::kVersionMajor,
                                                         identity::kVersionMinor, identity::kVersionPatch);
                     webkit_automation_session_set_application_info(session, info.get());
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) {
                                        // The driver gets the program's existing view instead of a
                                        // new one, so tests steer the real page. This needs a view
                                        // built with is-controlled-by-automation, which
                                        // create_window sets in these builds.
                                        return static_cast<HostApp*>(app)->web_view();
                                      }),
                                      self);
                   }),
                   this);
#endif
}

void HostApp::create_window() {
  auto content = adopt(webkit_user_content_manager_new());
  const char* const allow[] = {"pagewick://localhost/*", nullptr};
  // The bridge script runs at document start, before the page's own scripts can need it, and only
  // in the top frame of pages that match the allow pattern.
  OwnedPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(context_->setup.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());

#ifdef PAGEWICK_AUTOMATION
  const gboolean automated = TRUE;
#else
  const gboolean automated = FALSE;
#endif
  // These properties can be set only during construction, hence g_object_new. The view starts with
  // a floating reference, which the window takes when the view is added to it.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                           "user-content-manager", content.get(),
                                           "is-controlled-by-automation", automated, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  install_drop_handling();
  install_descriptor_reads(*this);
  body_pacer_->watch(web_view_);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, identity::kProductName);
  gtk_window_set_default_size(window_, identity::kWindowWidth, identity::kWindowHeight);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  hints.min_width = identity::kMinWidth;
  hints.min_height = identity::kMinHeight;
  // Only the minimum-size flag is passed, so GTK ignores the other, zeroed fields of hints.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (auto icon = window_icon(context_->assets)) gtk_window_set_icon(window_, icon.get());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  // Connects to both the view and the window, so it cannot move above the creation of either.
  install_user_input_watch();
  choose_acceleration_settings(settings);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* app = static_cast<HostApp*>(self);
                     // Both raw pointers dangle once the widgets are gone. Late callbacks,
                     // dispatch_event and the destructor test them for null, so they must be
                     // cleared before the main loop ends.
                     app->window_ = nullptr;
                     app->web_view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
}

void HostApp::start() {
  create_web_context();
  create_window();
  webkit_web_view_load_uri(web_view_, (std::string(identity::kOrigin) + "/index.html").c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

HostApp::~HostApp() {
  // Commands still running on workers hold the scope, the services and the bridge.
  workers_.drain();
  // After a normal close the destroy handler has already cleared window_; this covers a host that
  // goes away while its window still exists.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Feeds the bridge's record of user actions, which a download must consume before it may open the
// save dialog.
void HostApp::install_user_input_watch() {
  // Connected before WebKit's own handlers, which still get every event: this only notes the time.
  const auto pressed = +[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
    // GdkEvent is a union, so the key fields may be read only once the type is known. Pressing
    // Shift or Ctrl alone does not count as a user action.
    const bool modifier_only = event->type == GDK_KEY_PRESS && event->key.is_modifier;
    if (!modifier_only) static_cast<HostApp*>(self)->bridge_->note_user_input();
    return FALSE;
  };
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(pressed), this);
  g_signal_connect(web_view_, "touch-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent* event, gpointer self) {
                     // Only the start of a touch counts; the moves and the release that follow
                     // would otherwise keep renewing the user action.
                     if (event->type != GDK_TOUCH_BEGIN) return FALSE;
                     static_cast<HostApp*>(self)->bridge_->note_user_input();
                     (void)w;
                     return FALSE;
                   }),
                   this);
  // Keys are watched on the window, which receives them before the focused widget does.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(pressed), this);
}

// Returning FALSE leaves the decision to WebKit's default; TRUE says it has been made here.
gboolean HostApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  // Other decision types, such as those on a response, are not navigation decisions, and the cast
  // below would be invalid for them.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A navigation the user started (a download link, say) counts as a user action, which a
  // download's save dialog needs.
  if (webkit_navigation_action_is_user_gesture(action))
    static_cast<HostApp*>(self)->bridge_->note_user_input();
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto verdict = classify_navigation(uri ? uri : "", identity::kOrigin,
                                           type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  if (verdict == NavigationVerdict::allow) return FALSE;
  // Refused silently, in any frame: only the open-URL command hands an address to the system.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void HostApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // WebKit reports a finished load after a failed one too, so the flag means that a load ended,
  // not that it succeeded. Nothing here clears it again.
  if (event == WEBKIT_LOAD_FINISHED) static_cast<HostApp*>(self)->loaded_once_ = true;
}

// A web process that dies before the first finished load is taken as a broken runtime and ends the
// program with a failure status; a later death only reloads the page.
void HostApp::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
  auto* app = static_cast<HostApp*>(self);
  if (!app->loaded_once_) {
    // The page never came up: the web view runtime cannot run here.
    std::fprintf(stderr, "pagewick: the web process could not be started (reason %d)\n",
                 static_cast<int>(reason));
    show_runtime_missing_dialog(app->window_);
    // Ends the main loop; main() returns this status after the window is gone.
    app->exit_status_ = EXIT_FAILURE;
    app->close();
    return;
  }
  std::fprintf(stderr, "pagewick: the web process ended (reason %d); reloading\n", static_cast<int>(reason));
  webkit_web_view_reload(app->web_view_);
}

// How long the page may take to finish its work (the reading history's last writes) once the user
// has closed the window, before the window goes regardless.
constexpr guint kCloseGraceMs = 3000;

// Returning TRUE keeps the window open, FALSE lets GTK destroy it. The first request only notifies
// the page. If close() runs 200 ms later, closing_ is set and the repeated delete-event passes; if
// it never runs, the timer does the same after 3000 ms. Without a finished load there is no page
// to wait for, so the window closes at once.
gboolean HostApp::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* app = static_cast<HostApp*>(self);
  if (app->closing_ || !app->loaded_once_ || !app->web_view_) return FALSE;
  // Further clicks on the close button while the page is still working neither notify it again nor
  // start another timer.
  if (app->close_requested_) return TRUE;
  // The page answers with the close command once its writes are done.
  app->close_requested_ = true;
  app->dispatch_event("close-requested", nlohmann::json::object());
  g_timeout_add_once(
      kCloseGraceMs,
      [](gpointer data) {
        auto* late = static_cast<HostApp*>(data);
        // Has to be set first: gtk_window_close leads to a new delete-event, which would otherwise
        // be held back by close_requested_.
        late->closing_ = true;
        if (late->window_) gtk_window_close(late->window_);
      },
      app);
  return TRUE;
}

// Sends an event to the page by running a script in its main world. No callback is given, so
// script errors go unnoticed here, and an event that comes after the view is gone is dropped.
void HostApp::dispatch_event(const char* event, const nlohmann::json& payload) {
  if (!web_view_) return;
  const std::string script = event_script(event, payload);
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Returns before the window closes; the queued callback runs on the main loop, whichever thread
// made the call.
void HostApp::close() {
  // After the answer has gone out: closing destroys the view that carries it.
  g_idle_add_once(
      [](gpointer self) {
        auto* app = static_cast<HostApp*>(self);
        // Tells on_delete_event to let this close through without asking the page again.
        app->closing_ = true;
        if (app->window_) gtk_window_close(app->window_);
      },
      this);
}

}  // namespace pagewick::gtk
