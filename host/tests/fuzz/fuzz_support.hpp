// Shared pieces of the fuzz harnesses: a stop that names the broken property, and a reader that
// splits one input into fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pagewick::fuzz {

[[noreturn]] inline void broken(const char* property, std::string_view detail = {}) {
  std::fprintf(stderr, "property broken: %s\n  %.*s\n", property, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Splits the input at 0xFF 0x00 pairs: the parts are independent fields of one case.
class Parts {
 public:
  Parts(const std::uint8_t* data, std::size_t size) : text_(reinterpret_cast<const char*>(data), size) {}
  std::string next() {
    const auto at = text_.find(std::string_view("\xFF\x00", 2), pos_);
    const std::size_t end = at == std::string_view::npos ? text_.size() : at;
    std::string out(text_.substr(pos_, end - pos_));
    pos_ = at == std::string_view::npos ? text_.size() : at + 2;
    return out;
  }
  std::uint8_t byte() {
    if (pos_ >= text_.size()) return 0;
    return static_cast<std::uint8_t>(text_[pos_++]);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace pagewick::fuzz
