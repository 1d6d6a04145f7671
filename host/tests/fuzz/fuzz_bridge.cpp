// Bridge dispatch: any request (key, origin, method, command, body) gets exactly one answer with
// a known status and nothing thrown out of the host; requests without the key or from another
// origin are refused; and event payloads built from any parsed body are delivered as scripts.
#include "core/bridge.hpp"
#include "fuzz_support.hpp"
#include "fuzz_tree.hpp"

using namespace pagewick;

namespace {

constexpr const char* kOrigin = "pagewick://localhost";
constexpr const char* kKey = "0123456789abcdefghij";
constexpr const char* kCommands[] = {"open_file_dialog", "read_file",           "path_exists", "open_url",
                                     "close_window",     "remember_open_paths", "write_file",  ""};

struct Services : HostServices {
  std::vector<std::string> chosen;
  void choose_files(bool, std::vector<FileFilter>,
                    std::function<void(Result<std::vector<std::string>>)> done) override {
    done(chosen);
  }
  Result<Unit> launch_uri(const std::string& url) override {
    if (!url_in_scope(url)) fuzz::broken("only addresses in the URL scope are launched", url);
    return Unit{};
  }
  void close_window() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& tree = fuzz::Tree::get();
  ReadScope scope(PathRules::posix(), {tree.data}, {tree.profile}, canonical_through_ancestor);
  Services services;
  services.chosen = {tree.docs + "/a.pdf"};
  const Bridge bridge(BridgeConfig{kOrigin, kKey, "main"}, CommandTable::standard(scope, services, "main"));

  fuzz::Parts parts(data, size);
  const std::uint8_t flags = parts.byte();
  BridgeRequest request;
  request.method = flags & 1 ? "GET" : "POST";
  if (!(flags & 2)) request.key = flags & 4 ? std::string("0123456789abcdefghiX") : std::string(kKey);
  if (!(flags & 8)) request.origin = flags & 16 ? std::string("null") : std::string(kOrigin);
  const std::string command = flags & 32 ? parts.next() : kCommands[parts.byte() % std::size(kCommands)];
  request.url = std::string(kOrigin) + "/__pagewick_bridge__/" + command;
  request.body = parts.next();

  int answers = 0;
  Status status = Status::ok;
  bridge.handle(request, [&](Result<Answer> r) {
    ++answers;
    if (!r.ok()) status = r.failure().status;
  });
  if (answers != 1) fuzz::broken("exactly one answer", request.body);
  // Same-origin requests name no origin; a named one must be the app's.
  const bool trusted =
      request.key == std::string(kKey) && (!request.origin || *request.origin == std::string(kOrigin));
  if (!trusted && status != Status::forbidden) fuzz::broken("untrusted requests are refused", request.body);
  for (const auto& granted : {tree.secret + "/key.txt", tree.profile + "/Cookies"}) {
    if (scope.admits(granted)) fuzz::broken("no command admits a forbidden file", granted);
  }

  if (auto payload = parse_wire_json(request.body)) {
    const std::string script = event_script("drag-drop", *payload);
    if (script.find('\0') != std::string::npos) fuzz::broken("event scripts hold no NUL");
  }
  return 0;
}
