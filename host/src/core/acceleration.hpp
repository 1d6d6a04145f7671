// Which of the web view's GPU paths to use, from what the machine's OpenGL really is.
#pragma once

#include <optional>
#include <string_view>

namespace pagewick {

enum class GlKind { hardware, software, none };

// From the GL_RENDERER text (nullopt when no GL context could be made): Mesa's and other CPU
// rasterizers count as software.
GlKind classify_gl_renderer(std::optional<std::string_view> renderer);

struct AccelerationChoice {
  bool gl_compositing;       // composite layers with OpenGL
  bool canvas_acceleration;  // draw 2D canvases through the GPU
};

// Compositing and canvas drawing on a CPU rasterizer cost far more than plain CPU drawing, so
// both are used only when the GL is a real GPU.
AccelerationChoice choose_acceleration(GlKind kind);

}  // namespace pagewick
