// The local history's record and the telling of times.

#include "text/local_history.h"

namespace qm {

namespace history {

bool EqualContent(const Copy& a, const Copy& b)
{
    return a.text == b.text && a.grade == b.grade && a.assessText == b.assessText && a.scaler == b.scaler
        && a.state == b.state && a.assessment == b.assessment;
}

std::string WriteCopy(const std::vector<Copy>&) { return "[]"; }
std::vector<Copy> ReadCopies(const std::string&) { return {}; }

}

std::string RelativeTime(std::int64_t, std::int64_t) { return {}; }

}
