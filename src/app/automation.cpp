#include "app/automation.h"

#include "app/app.h"
#include "app/host.h"
#include "foundation/files.h"

#include <imgui.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace {

// The screenshot is taken on the third frame: the first builds the fonts and lays windows
// out, and sizes settle in the second.
constexpr int kScreenshotFrame = 2;

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), (size_t)size);
}

}

std::string EncodePng(const unsigned char* pixels, int width, int height, int rowPitch)
{
    std::string bytes;
    if (!stbi_write_png_to_func(AppendBytes, &bytes, width, height, 4, pixels, rowPitch))
        bytes.clear();
    return bytes;
}

Automation::~Automation()
{
    if (m_frameCountFile >= 0)
        ::close(m_frameCountFile);
}

void Automation::Start()
{
    if (const char* path = std::getenv("QM_FRAME_COUNT_FILE"); path && path[0])
        m_frameCountFile = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (const char* path = std::getenv("QM_SCREENSHOT"); path && path[0]) {
        m_screenshotPath = path;
        m_screenshotPending = true;
    }
}

void Automation::BeforeFrame(App& app, Host& host)
{
    if (!m_screenshotPending || app.frameCount < kScreenshotFrame)
        return;
    m_screenshotPending = false;
    const ImGuiIO& io = ImGui::GetIO();
    int width = (int)(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    int height = (int)(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    std::string path = m_screenshotPath;
    m_pictureShown = host.ShowFramePicture(width, height, [path, width, height](const uint8_t* pixels, int rowPitch) {
        std::string png = EncodePng(pixels, width, height, rowPitch);
        if (png.empty() || !WriteFileAtomic(path, png))
            std::fprintf(stderr, "Slatewise: the screenshot couldn't be saved to %s.\n", path.c_str());
    });
    if (!m_pictureShown)
        std::fprintf(stderr, "Slatewise: the frame picture for the screenshot couldn't be made.\n");
}

void Automation::AfterFrame(App& app, Host& host)
{
    if (m_pictureShown) {
        host.DropFramePicture();
        m_pictureShown = false;
    }
    if (m_frameCountFile >= 0) {
        char text[24];
        int length = std::snprintf(text, sizeof text, "%d\n", app.frameCount);
        // The count only grows, so each text covers the one before it whole.
        (void)!::pwrite(m_frameCountFile, text, (size_t)length, 0);
    }
}

}
