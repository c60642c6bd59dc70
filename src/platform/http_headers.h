#pragma once
// Header lists of HTTP messages: (name, value) pairs in the order they are sent or received.

#include <string>
#include <utility>
#include <vector>

namespace qm::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

}
