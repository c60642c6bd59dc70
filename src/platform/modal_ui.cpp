// The installed runner of modal user interface.
#include "platform/modal_ui.h"

#include <utility>

namespace qm::platform {

static ModalRunner& Runner()
{
    static ModalRunner s_runner;
    return s_runner;
}

void SetModalRunner(ModalRunner runner)
{
    Runner() = std::move(runner);
}

bool RunModal(const std::function<bool()>& frame)
{
    // A copy, so that a dialog replacing the runner can't pull it out from under itself.
    ModalRunner runner = Runner();
    return runner && runner(frame);
}

}
