// The program object's AI job slots.

#include "ai/ai_job.h"
#include "app/app.h"

namespace qm {

void App::ReleaseAiJobs()
{
    std::shared_ptr<AiJob>* slots[] = { &assistantJob, &modelJob, &modelSettingsJob, &aiWriting.job, &aiPresenterJob };
    // Every running transfer is stopped first, so that the workers end together; then each
    // release waits for its own.
    for (std::shared_ptr<AiJob>* slot : slots) {
        if (*slot && (*slot)->cancel)
            (*slot)->cancel->Stop();
    }
    for (std::shared_ptr<AiJob>* slot : slots)
        slot->reset();
}

}
