#pragma once
// The list of models an account's key may use: the request, and the answer turned into a clean
// list of chat models, newest first. Pure logic.

#include "ai/ai_account.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// The GET of the kind's model list; the caller checks the address and adds the key header.
[[nodiscard]] HttpCall ModelListCall(const Account& account);
/// The chat models of a 200 answer, without repeats, newest first (a local server's own order
/// is kept); empty when the answer can't be read.
[[nodiscard]] std::vector<std::string> ParseModelList(Provider kind, std::string_view body);
/// Whether a model name is one of a chat model (not one of embeddings, speech, pictures, ...).
[[nodiscard]] bool IsChatModel(std::string_view name);
/// Whether `a` comes before `b` newest first: runs of digits compare as numbers, so "m10"
/// comes before "m9", however long the runs are.
[[nodiscard]] bool NaturalGreater(std::string_view a, std::string_view b);

}
