// A real folder tree with links, made once per fuzzing process, for the read-scope harnesses:
//   data/                 the program's folder (admitted)
//   data/EBWebView/       the web view profile (denied)
//   secret/key.txt        outside everything
//   docs/a.pdf            a document; docs/ is granted as a dropped folder
//   docs/evil.pdf  -> secret/key.txt     docs/up -> the root
//   docs/keys.pdf  -> secret/            data/out -> secret/      data/p.pdf -> data/EBWebView/
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/commands.hpp"

namespace pagewick::fuzz {

struct Tree {
  std::string root, data, profile, secret, docs;

  static const Tree& get() {
    static const Tree tree = make();
    return tree;
  }

  // A fuzz path: absolute text as it is, anything else below the root.
  std::string path(const std::string& text) const {
    return !text.empty() && text.front() == '/' ? text : root + "/" + text;
  }

  // What page script must never reach: the profile, and anything in the secret folder except a
  // ".pdf" path it named itself (which remember_open_paths may grant).
  bool forbidden(const std::string& resolved) const {
    const auto under = [&](const std::string& folder) {
      return resolved == folder || resolved.rfind(folder + "/", 0) == 0;
    };
    return (under(secret) && !has_pdf_name(resolved)) || under(profile);
  }

 private:
  static Tree make() {
    namespace fs = std::filesystem;
    char templ[] = "/tmp/pagewick-fuzz-XXXXXX";
    const char* made = ::mkdtemp(templ);
    Tree t;
    t.root = fs::canonical(made ? made : "/tmp").string();
    t.data = t.root + "/data";
    t.profile = t.data + "/EBWebView";
    t.secret = t.root + "/secret";
    t.docs = t.root + "/docs";
    for (const auto& dir : {t.profile, t.secret, t.docs}) fs::create_directories(dir);
    std::ofstream(t.secret + "/key.txt") << "secret";
    std::ofstream(t.profile + "/Cookies") << "cookies";
    std::ofstream(t.docs + "/a.pdf") << "%PDF-1.4";
    std::ofstream(t.data + "/settings.json") << "{}";
    std::error_code ec;
    fs::create_symlink(t.secret + "/key.txt", t.docs + "/evil.pdf", ec);
    fs::create_directory_symlink(t.root, t.docs + "/up", ec);
    fs::create_directory_symlink(t.secret, t.docs + "/keys.pdf", ec);
    fs::create_directory_symlink(t.secret, t.data + "/out", ec);
    fs::create_directory_symlink(t.profile, t.data + "/p.pdf", ec);
    return t;
  }
};

}  // namespace pagewick::fuzz
