#include "core/wire_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace pagewick {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_escape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// The lead byte carries the length mark and the top bits, and each later byte carries six more
// bits. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Surrogates are not checked here,
// so the caller has to sort them out first.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Holds a view of the text, not a copy, so the text must outlive the parse. Each parse method
// starts with i_ on the first character of its value and, on success, leaves it just past the last
// one.
class Parser {
 public:
  Parser(std::string_view text, const WireLimits& limits) : s_(text), limits_(limits) {}

  Result<nlohmann::json> run() {
    nlohmann::json value;
    skip_space();
    if (!parse_value(value, 0)) return fail();
    skip_space();
    if (i_ != s_.size()) return Failure{Status::bad_request, "the command body has text after its value"};
    return value;
  }

 private:
  Failure fail() const { return Failure{Status::bad_request, "the command body is not valid JSON: " + why_}; }
  // Returns false so that a caller can record the reason and fail in one statement. Callers pass
  // that false straight up, so the reason reported is the one found first.
  bool error(const char* why) {
    why_ = why;
    return false;
  }
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return error("unknown literal");
    i_ += word.size();
    return true;
  }

  // A failed parse may leave a partial value in out; run discards it. Depth counts containers
  // only: the outermost object or array is level 1, so with a limit of 16 the seventeenth nested
  // one is refused. This also bounds the recursion.
  bool parse_value(nlohmann::json& out, std::size_t depth) {
    if (i_ >= s_.size()) return error("unexpected end");
    switch (s_[i_]) {
      case '{':
        return parse_object(out, depth + 1);
      case '[':
        return parse_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!parse_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      default:
        // Any other character lands here too, and without a digit it fails as "unexpected
        // character". That is how the trailing comma in [1,] is refused.
        return parse_number(out);
    }
  }

  bool parse_object(nlohmann::json& out, std::size_t depth) {
    if (depth > limits_.max_depth) return error("nested too deeply");
    ++i_;
    out = nlohmann::json::object();
    skip_space();
    if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
    for (;;) {
      skip_space();
      // Also reached after a comma, so {"a":1,} fails here.
      if (i_ >= s_.size() || s_[i_] != '"') return error("expected a member name");
      std::string name;
      if (!parse_string(name)) return false;
      skip_space();
      if (i_ >= s_.size() || s_[i_] != ':') return error("expected ':'");
      ++i_;
      skip_space();
      nlohmann::json value;
      if (!parse_value(value, depth)) return false;
      out[name] = std::move(value);  // a repeated name keeps its last value, as in JSON.parse
      skip_space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      return error("expected ',' or '}'");
    }
  }

  bool parse_array(nlohmann::json& out, std::size_t depth) {
    if (depth > limits_.max_depth) return error("nested too deeply");
    ++i_;
    out = nlohmann::json::array();
    skip_space();
    if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
    for (;;) {
      skip_space();
      nlohmann::json value;
      if (!parse_value(value, depth)) return false;
      out.push_back(std::move(value));
      skip_space();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      return error("expected ',' or ']'");
    }
  }

  // Reads four hex digits of either case, most significant first. The length is checked up front,
  // so the loop needs no bounds test.
  bool hex4(unsigned& code) {
    if (i_ + 4 > s_.size()) return error("short \\u escape");
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return error("bad \\u escape");
      }
    }
    return true;
  }

  // Builds the decoded bytes, which need not be valid UTF-8 because of the byte escapes below. Raw
  // bytes in the body, however, must be valid UTF-8.
  bool parse_string(std::string& out) {
    ++i_;  // the opening quote
    for (;;) {
      if (i_ >= s_.size()) return error("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') return ++i_, true;
      if (c < 0x20) return error("control character in a string");
      if (c != '\\') {
        const std::size_t n = utf8_sequence_length(s_, i_);
        if (n == 0) return error("the body is not valid UTF-8");
        out.append(s_.substr(i_, n));
        i_ += n;
        continue;
      }
      if (++i_ >= s_.size()) return error("unterminated escape");
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low;
            // substr is in range even at the end of the text, where it yields an empty view and
            // the test fails.
            if (s_.substr(i_, 2) != "\\u") return error("lone high surrogate");
            i_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return error("lone high surrogate");
            append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
          } else if (code >= 0xDC80 && code <= 0xDCFF) {
            out += static_cast<char>(code - 0xDC00);  // one byte outside UTF-8
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return error("lone low surrogate");
          } else {
            append_utf8(out, code);
          }
          break;
        }
        default:
          return error("unknown escape");
      }
    }
  }

  bool parse_number(nlohmann::json& out) {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    const auto digits = [&] {
      const std::size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - from;
    };
    const std::size_t int_start = i_;
    const std::size_t int_digits = digits();
    if (int_digits == 0) return error("unexpected character");
    // The count leaves out the sign, so 0 and -0 pass while 01 and -01 fail.
    if (int_digits > 1 && s_[int_start] == '0') return error("leading zero");
    bool integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      integral = false;
      if (digits() == 0) return error("bad number");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      integral = false;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) return error("bad number");
    }
    const std::string_view text = s_.substr(start, i_ - start);
    // Whole numbers stay exact as 64-bit integers. One that does not fit, such as
    // 9223372036854775808, falls through and becomes a double, as does anything with a fraction or
    // exponent, even 1e3.
    if (integral) {
      std::int64_t v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size()) {
        out = v;
        return true;
      }
    }
    // strtod needs a terminating NUL, which a view into the body does not have, hence the copy.
    const double v = std::strtod(std::string(text).c_str(), nullptr);
    // Infinity has no JSON form: it could not be answered back as the value it was sent as.
    if (!std::isfinite(v)) return error("number out of range");
    out = v;
    return true;
  }

  std::string_view s_;
  WireLimits limits_;
  std::size_t i_ = 0;
  std::string why_;
};

// Walks the value itself because the library's default dump throws on strings that are not valid
// UTF-8. Member names can hold such bytes as well, so they take the same path as string values.
void dump_into(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      append_wire_string(out, value.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        dump_into(out, item);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_wire_string(out, name);
        out += ':';
        dump_into(out, item);
      }
      out += '}';
      break;
    }
    default:
      out += value.dump();  // numbers, booleans and null hold no text
  }
}

}  // namespace

Result<nlohmann::json> parse_wire_json(std::string_view text, const WireLimits& limits) {
  // Checked before parsing, so an oversized body costs no work.
  if (text.size() > limits.max_bytes) return Failure{Status::bad_request, "the command body is too large"};
  return Parser(text, limits).run();
}

void append_wire_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      append_escape(out, c);
      ++i;
    } else if (const std::size_t n = utf8_sequence_length(s, i); n > 0) {
      // U+2028 and U+2029 are escaped too, so the text is also safe inside a script.
      const std::string_view seq = s.substr(i, n);
      if (seq == "\xE2\x80\xA8" || seq == "\xE2\x80\xA9") {
        append_escape(out, seq[2] == '\xA8' ? 0x2028 : 0x2029);
      } else {
        out.append(seq);
      }
      i += n;
    } else {
      append_escape(out, 0xDC00 + c);
      ++i;
    }
  }
  out += '"';
}

std::string dump_wire_json(const nlohmann::json& value) {
  std::string out;
  dump_into(out, value);
  return out;
}

// One-way: different bad bytes give the same mark, so the result must not be used as a path.
std::string display_text(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) {
      // The UTF-8 bytes of U+FFFD, one mark for each bad byte rather than one for a run of them.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace pagewick
