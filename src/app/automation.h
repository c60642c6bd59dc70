#pragma once
// Hooks that let tests and scripted runs watch and drive the running program, read once from
// the environment at start. Each is off unless its variables are set.
//
//   QM_FRAME_COUNT_FILE  after every frame, the number of frames drawn and the number of key
//                        and mouse-button events received are written into this file
//                        (rewritten in place: two decimal numbers, a blank between them, and
//                        a line feed).
//   QM_SCREENSHOT        the third frame is drawn through the frame picture at the window's
//                        size and saved as a PNG file there (written whole, then renamed).
//   QM_COMMAND_PIPE      a FIFO of the caller's own (mkfifo) from which lines are read, and
//   QM_COMMAND_ANSWERS   a file to which each line's answer is appended as one line, written
//                        with one write() once the line has run. Both must be set. Before each
//                        frame the lines that have arrived run in order, on any screen:
//                          a command line        "ok <message>" or "error <message>" (the
//                                                message's line ends made blanks)
//                          "@clock <seconds>"    moves the program's clocks on; "ok"
//                          "@offline", "@online" work offline, go back online; "ok"
//                          "@close"              the close box's request; "ok"
//                          "@edit <n>"           opens section n (from 1) of the current
//                                                pupil for editing, the caret at its end; "ok"
//                          "@drop <path>"        the file, as if dropped on the window where
//                                                the mouse is now; "ok"
//                          "@state"              "ok " and one line of JSON: the screen, the
//                                                sign-in, saving and offline flags, the status
//                                                message and line, the sign-in error and the
//                                                number of changes waiting for the server
//                                                and whether all are kept on this computer,
//                                                the tutorial player's (playing, paused, its
//                                                event, chapter, caption and the message the
//                                                last run ended with, its camera's centre,
//                                                zoom and whether it moves, its pointer),
//                                                the school code chosen, the help page open
//                                                (the heading scrolled to, the history's
//                                                position, where its controls and the
//                                                title-bar help buttons were drawn),
//                                                the current pupil and section, the section
//                                                being edited with its caret, anchor and
//                                                pending typing, the current pupil's texts,
//                                                and the Import pupils window's state
//                        anything else starting with "@" answers "error unknown automation line".

#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace qm {

class App;
class Host;

class Automation {
public:
    Automation() = default;
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    /// Takes the hooks' variables out of the environment, once, before any other thread runs:
    /// they address this process alone, so a copy it starts (the tutorial window) never reads
    /// the same FIFO or writes the same files.
    static void TakeVariables();
    /// Reads the variables and opens the hooks' files.
    void Start();
    /// Before a frame: runs the lines that have arrived, then starts the screenshot's frame
    /// picture when its frame has come.
    void BeforeFrame(App& app, Host& host);
    /// After a frame: ends the screenshot and counts the frame.
    void AfterFrame(App& app, Host& host);

    /// Runs one line of the command channel and gives its answer line, without a line feed.
    [[nodiscard]] static std::string AnswerLine(App& app, Host& host, const std::string& line);

private:
    void ReadLines();
    void RunLines(App& app, Host& host);
    void StopReader();

    int m_frameCountFile = -1;
    std::string m_screenshotPath;
    bool m_screenshotPending = false;
    bool m_pictureShown = false;

    // The command channel. The reader thread starts with the first frame, once the host that
    // it wakes is known; lines that come sooner wait in the FIFO.
    int m_commandPipe = -1;                // the FIFO, read only by the reader thread
    int m_stopEvent = -1;                  // an eventfd that tells the reader thread to end
    int m_answerFile = -1;                 // QM_COMMAND_ANSWERS, opened for append
    Host* m_host = nullptr;                // woken by the reader thread for each line
    std::thread m_reader;
    std::mutex m_lock;                     // guards m_lines
    std::deque<std::string> m_lines;       // whole lines read and not yet run
};

/// Encodes RGBA pixels (top row first, `rowPitch` bytes apart) as a PNG file's bytes.
[[nodiscard]] std::string EncodePng(const unsigned char* pixels, int width, int height, int rowPitch);

}
