#include "RenderingPath.h"

#include <gtest/gtest.h>

namespace {

struct RendererCase
{
    const char *renderer;
    RenderingPath::Kind expected;
};

class RenderingPathTest : public ::testing::TestWithParam<RendererCase>
{
};

TEST_P(RenderingPathTest, RendererNameDecidesThePath)
{
    EXPECT_EQ(RenderingPath::forRenderer(GetParam().renderer), GetParam().expected) << GetParam().renderer;
}

using Kind = RenderingPath::Kind;
INSTANTIATE_TEST_SUITE_P(
    Renderers, RenderingPathTest,
    ::testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", Kind::Software},
                      RendererCase{"softpipe", Kind::Software},
                      RendererCase{"Mesa DRI Software Rasterizer", Kind::Software},
                      RendererCase{"Gallium 0.4 on swrast", Kind::Software},
                      RendererCase{"Google SwiftShader", Kind::Software},
                      RendererCase{"", Kind::Software}, // no usable OpenGL at all
                      RendererCase{"   ", Kind::Software},
                      RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Kind::OpenGL},
                      RendererCase{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Kind::OpenGL},
                      RendererCase{"NVIDIA GeForce GTX 1650/PCIe/SSE2", Kind::OpenGL},
                      RendererCase{"virgl (Intel(R) UHD Graphics)", Kind::OpenGL}));

} // namespace
