#pragma once
// A print or PDF run asked for and waiting for the next frame.

#include <vector>

namespace qm {

struct OutputRequest {
    bool pdf = false;
    bool allListed = false;   // every pupil of the list, else the chosen pupils
    bool booklet = false;     // folded booklet, two pages a side
    std::vector<int> pupils;  // positions in the open class, in the order they print
};

}
