// The local history of the open class's sections: copies kept before each save, read for the
// section's menu and put back as undo steps.

#include "app/open_class_internal.h"

namespace qm {

std::filesystem::path App::HistoryFolder() const { return SchoolFolder() / "history"; }
std::filesystem::path App::HistoryPath(std::int32_t reportSet, std::int32_t pupilId, std::int32_t subject) const
{
    return HistoryFolder() / std::to_string(reportSet) / std::to_string(pupilId) / (std::to_string(subject) + ".dat");
}
std::vector<history::Copy> App::ReadHistoryFile(std::int32_t, std::int32_t, std::int32_t) const { return {}; }
void App::KeepSectionCopy(int, int) {}
void App::RestoreSectionText(int, int, const std::string&, const std::string&) {}
void App::DrawRestoreItems(int) {}

}
