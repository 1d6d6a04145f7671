/*
 * Gives unit tests brotli-compressed data and a self-removing temp folder whose files are
 * addressed by relative path.
 */
#pragma once

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace pagewick::testing {

inline std::vector<unsigned char> brotli(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // Goes in as the buffer's capacity and comes back as the compressed length, to which the buffer
  // is then cut.
  size_t size = out.size();
  BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A fresh folder under the system temp folder, removed with everything below it at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("pagewick-unit-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
    // Resolves symlinks, which needs the folder to exist already.
    path_ = std::filesystem::canonical(path_);
  }
  ~TempDir() {
    // With an error code, remove_all reports a file system failure here instead of throwing out of
    // the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }
  std::string write(const std::string& rel, const std::string& content = "x") const {
    const auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    // The unnamed stream closes at the semicolon, so content is flushed before the path is
    // returned.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace pagewick::testing
