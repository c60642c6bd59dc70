// Kept undo steps: undo.dat's record and the chain of one section.

#include "text/kept_undo.h"

namespace qm::history {

std::string WriteUndoSteps(const std::vector<UndoStep>&) { return "[]"; }
std::vector<UndoStep> ReadUndoSteps(const std::string&) { return {}; }
std::vector<UndoStep> UndoChain(const std::vector<UndoStep>&, std::int32_t, std::int32_t, std::int32_t, const std::string&) { return {}; }

}
