#pragma once
// The one sentence for the teacher about a failed AI request: the provider, its reason, the
// status and what to do.

#include "ai/ai_account.h"

#include <string>
#include <string_view>

namespace qm::ai {

/// Status 0: no answer came, and `connectionError` is the transfer's sentence ("Stopped.").
/// Otherwise the provider's reason is taken from the body (its "error" message, or a short
/// body as it is) and `connectionError` isn't used.
[[nodiscard]] std::string ErrorText(Provider kind, int status, std::string_view body, std::string_view connectionError);

}
