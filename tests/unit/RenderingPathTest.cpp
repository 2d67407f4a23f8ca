#include "NamedRows.h"
#include "startup/RenderingPath.h"

#include <gtest/gtest.h>

namespace {

struct RendererCase
{
    const char *name;
    const char *renderer;
    RenderingPath::Kind expected;
};

void PrintTo(const RendererCase &c, std::ostream *os)
{
    *os << c.name;
}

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
    ::testing::Values(
        RendererCase{"llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", Kind::Software},
        RendererCase{"softpipe", "softpipe", Kind::Software},
        RendererCase{"Mesa software rasterizer", "Mesa DRI Software Rasterizer", Kind::Software},
        RendererCase{"swrast", "Gallium 0.4 on swrast", Kind::Software},
        RendererCase{"SwiftShader", "Google SwiftShader", Kind::Software},
        RendererCase{"no renderer name", "", Kind::Software}, // no usable OpenGL at all
        RendererCase{"blank renderer name", "   ", Kind::Software},
        RendererCase{"Intel graphics", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Kind::OpenGL},
        RendererCase{"AMD graphics naming LLVM", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
                     Kind::OpenGL},
        RendererCase{"NVIDIA graphics", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Kind::OpenGL},
        RendererCase{"virtual GPU of the host", "virgl (Intel(R) UHD Graphics)", Kind::OpenGL}),
    NamedRows());

} // namespace
