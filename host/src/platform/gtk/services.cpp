// The toolkit's side of the commands.
#include "core/wire_json.hpp"
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

void GtkServices::choose_files(bool multiple, std::vector<FileFilter> filters,
                               std::function<void(Result<std::vector<std::string>>)> done) {
  // A refusal calls done before this method returns and leaves the flag set, since the dialog
  // already open still holds it.
  if (!app_.take_dialog()) return done(Failure{Status::forbidden, "another dialog is open"});
  show_open_file_dialog(app_, multiple, filters,
                        [app = &app_, done = std::move(done)](Result<std::vector<std::string>> chosen) {
                          // Released before done runs, so a callback that asks for another dialog
                          // at once is not refused.
                          app->release_dialog();
                          done(std::move(chosen));
                        });
}

Result<Unit> GtkServices::launch_uri(const std::string& url) {
  ErrorSlot error;
  // On failure GLib fills the slot, and its message ends the text the caller gets.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
    return Failure{Status::failed, "cannot open " + display_text(url) + ": " + error.message()};
  }
  return Unit{};
}

void GtkServices::close_window() {
  app_.close();
}

}  // namespace pagewick::gtk
