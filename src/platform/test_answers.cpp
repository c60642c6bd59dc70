// The answers file of the test seam.
#include "platform/test_answers.h"

#include "foundation/files.h"

#include <cstdlib>
#include <mutex>

namespace qm::platform {

bool TestAnswersOn()
{
    const char* file = std::getenv("QM_TEST_ANSWERS");
    return file && file[0];
}

bool NextTestAnswer(std::string& answer)
{
    static std::mutex s_lock;
    static std::string s_file; // the answers file the count belongs to
    static size_t s_used = 0;  // lines of it taken so far in this process
    std::lock_guard guard(s_lock);
    if (!TestAnswersOn())
        return false;
    // Another file (a test's own) starts from its first line.
    if (s_file != std::getenv("QM_TEST_ANSWERS")) {
        s_file = std::getenv("QM_TEST_ANSWERS");
        s_used = 0;
    }
    std::string text;
    if (!ReadFile(s_file, text))
        return false;
    size_t start = 0;
    for (size_t line = 0; start < text.size(); line++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (line == s_used) {
            answer = text.substr(start, end - start);
            if (!answer.empty() && answer.back() == '\r')
                answer.pop_back();
            s_used++;
            return true;
        }
        start = end + 1;
    }
    return false;
}

}
