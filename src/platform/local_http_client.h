#pragma once
// The loopback client: posts one JSON message to the program's own server on 127.0.0.1 and
// reads the answer.

#include "platform/http_headers.h"

#include <string>

namespace qm::platform {

/// Posts `body` (as application/json, with "Connection: close" and the extra headers) to
/// `target` on 127.0.0.1:`port`. Returns true when an answer was read, with `status` and
/// `reply` set; otherwise false with `error` set to a sentence (`status` is already set when
/// only the answer's body couldn't be read).
bool PostToLocalServer(int port, const std::string& target, const HttpHeaders& headers, const std::string& body,
    int& status, std::string& reply, std::string& error);

}
