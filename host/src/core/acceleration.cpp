#include "core/acceleration.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace pagewick {

GlKind classify_gl_renderer(std::optional<std::string_view> renderer) {
  if (!renderer || renderer->empty()) return GlKind::none;
  std::string lower(*renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader, and the "Software Rasterizer"
  // of Apple and Microsoft's GDI Generic all draw on the CPU.
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer", "gdi generic"};
  for (const auto word : kSoftware) {
    if (lower.find(word) != std::string::npos) return GlKind::software;
  }
  return GlKind::hardware;
}

AccelerationChoice choose_acceleration(GlKind kind) {
  const bool gpu = kind == GlKind::hardware;
  return {gpu, gpu};
}

}  // namespace pagewick
