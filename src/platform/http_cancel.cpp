// The stop object of an outgoing HTTP job.
//
// A transfer publishes its multi handle in `request` under `lock` and looks at `stopped` again
// right after, so a stop that comes between its first look and the publishing is never lost.
// It clears `request` under `lock` before it destroys the handle, so a stopper never wakes a
// handle that is gone.

#include "platform/http_cancel.h"

#include "platform/curl_library.h"

namespace qm::platform {

void HttpCancel::Stop()
{
    std::lock_guard guard(lock);
    stopped = true;
    if (request)
        Curl().curl_multi_wakeup(static_cast<CURLM*>(request));
}

std::shared_ptr<HttpCancel> MakeHttpCancel()
{
    return std::make_shared<HttpCancel>();
}

}
