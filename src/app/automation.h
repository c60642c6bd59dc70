#pragma once
// Hooks that let tests and scripted runs watch the running program, read once from the
// environment at start. Both are off unless their variable is set.
//
//   QM_FRAME_COUNT_FILE  after every frame, the number of frames drawn is written into this
//                        file (rewritten in place, a decimal number and a line feed).
//   QM_SCREENSHOT        the third frame is drawn through the frame picture at the window's
//                        size and saved as a PNG file there (written whole, then renamed).

#include <string>

namespace qm {

class App;
class Host;

class Automation {
public:
    Automation() = default;
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    /// Reads the variables.
    void Start();
    /// Before a frame: starts the screenshot's frame picture when its frame has come.
    void BeforeFrame(App& app, Host& host);
    /// After a frame: ends the screenshot and counts the frame.
    void AfterFrame(App& app, Host& host);

private:
    int m_frameCountFile = -1;
    std::string m_screenshotPath;
    bool m_screenshotPending = false;
    bool m_pictureShown = false;
};

/// Encodes RGBA pixels (top row first, `rowPitch` bytes apart) as a PNG file's bytes.
[[nodiscard]] std::string EncodePng(const unsigned char* pixels, int width, int height, int rowPitch);

}
