/*
 * Checks the two steps that turn an OpenGL renderer text into acceleration settings: the text is
 * first classified as hardware, software or none, then that kind decides both the compositing and
 * the canvas switch. Both steps are called without a window or a GL context, so any renderer text
 * can be tried.
 */
#include "core/acceleration.hpp"

#include <gtest/gtest.h>

namespace pagewick {
namespace {

TEST(Acceleration, ClassifiesRendererTexts) {
  struct Case {
    std::optional<std::string_view> renderer;
    GlKind expected;
  };
  // A match needs a rasterizer's name, not a related word: the radeonsi text contains "LLVM
  // 15.0.6" and is still hardware, while "LLVMPIPE" is software despite its capitals. An empty
  // text counts the same as no text.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", GlKind::software},
      {"LLVMPIPE", GlKind::software},
      {"softpipe", GlKind::software},
      {"Mesa DRI swrast", GlKind::software},
      {"Google SwiftShader", GlKind::software},
      {"Apple Software Renderer", GlKind::hardware},  // not a rasterizer name we know
      {"Apple Software Rasterizer", GlKind::software},
      {"GDI Generic", GlKind::software},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GlKind::hardware},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", GlKind::hardware},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", GlKind::hardware},
      {"virgl (Intel)", GlKind::hardware},
      {"", GlKind::none},
      {std::nullopt, GlKind::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_gl_renderer(c.renderer), c.expected) << (c.renderer ? *c.renderer : "<no GL>");
  }
}

TEST(Acceleration, UsesTheGpuPathsOnlyOnARealGpu) {
  EXPECT_TRUE(choose_acceleration(GlKind::hardware).gl_compositing);
  EXPECT_TRUE(choose_acceleration(GlKind::hardware).canvas_acceleration);
  // Having no GL at all is treated like a software rasterizer, so both switches stay off.
  for (const auto kind : {GlKind::software, GlKind::none}) {
    EXPECT_FALSE(choose_acceleration(kind).gl_compositing);
    EXPECT_FALSE(choose_acceleration(kind).canvas_acceleration);
  }
}

}  // namespace
}  // namespace pagewick
