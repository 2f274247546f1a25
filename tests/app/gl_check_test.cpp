// The software rasteriser classifier over GL_RENDERER texts seen in the wild.
#include <gtest/gtest.h>

#include "app/gl_check.h"

// Rows come in pairs that stop a single word from deciding: zink and D3D12 appear with both
// answers, depending on the device in the brackets, and "LLVM 15.0.6" occurs in the llvmpipe row
// (true) and the Radeon row (false).
TEST(SoftwareRasteriser, KnownRenderersAreJudgedByTheirName) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},  // zink on lavapipe
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.7, 256 bits) (MESA_LLVMPIPE))", true},
        {"SwiftShader Device (Subzero)", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), "
         "SwiftShader driver)",
         true},
        {"Software Rasterizer", true},
        {"GDI Generic", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa X11", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"zink (NVIDIA GeForce RTX 3060)", false},
        {"D3D12 (NVIDIA GeForce GTX 1080)", false},
        {"Apple M1", false},
        {"virgl (AMD Radeon RX 6600)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        // Only the failure messages use this substitute; both functions still receive the null
        // pointer itself and must accept it.
        const char* name = c.renderer ? c.renderer : "(null)";
        EXPECT_EQ(softwareRasteriser(c.renderer), c.software) << name;
        // The notice exists exactly for software, and names the renderer as it calls itself.
        const std::string notice = softwareRasteriserNotice(c.renderer);
        EXPECT_EQ(notice.empty(), !c.software) << name;
        // This guard also keeps the null row out, since it expects false: building a std::string
        // from a null renderer below would be undefined behaviour.
        if (c.software) {
            EXPECT_NE(notice.find(std::string("drawing on ") + c.renderer +
                                  ", a software "
                                  "rasteriser"),
                      std::string::npos)
                << notice;
            // The search is case-sensitive, and only the ANGLE row's own name contains "driver",
            // so the other software rows need the word from the notice's wording.
            EXPECT_NE(notice.find("driver"), std::string::npos) << notice;
            EXPECT_EQ(notice.find('\n'), std::string::npos) << notice;
        }
    }
}
