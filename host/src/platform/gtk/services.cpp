// The toolkit's side of the commands.
#include "core/wire_json.hpp"
#include "platform/gtk/host_app.hpp"

namespace pagewick::gtk {

void GtkServices::choose_files(bool multiple, std::vector<FileFilter> filters,
                               std::function<void(Result<std::vector<std::string>>)> done) {
  show_open_file_dialog(app_, multiple, filters, std::move(done));
}

Result<Unit> GtkServices::launch_uri(const std::string& url) {
  ErrorSlot error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
    return Failure{Status::failed, "cannot open " + display_text(url) + ": " + error.message()};
  }
  return Unit{};
}

void GtkServices::close_window() {
  app_.close();
}

}  // namespace pagewick::gtk
