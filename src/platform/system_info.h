#pragma once
// One-line descriptions of the computer for the sign-in request, crash reports and the
// support package.

#include <string>
#include <string_view>

namespace qm::platform {

/// The system's release and the kernel's, such as
/// 'Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)': os-release's PRETTY_NAME
/// ("Linux" when it has none), " (kernel ", the kernel release from uname and ")".
std::string SystemVersionText();

/// The value of PRETTY_NAME in the text of an os-release file, its quoting undone; empty when
/// the file has none.
std::string OsReleasePrettyName(std::string_view osRelease);

/// The name of the user the program runs as (the password database's, else $USER); at most
/// 255 bytes; empty when it can't be had.
std::string SystemUserName();

/// The computer's name (the kernel's node name), cut to 15 bytes; empty when it can't be had.
std::string ComputerName();

/// The current mode of the primary display, such as '1920x1080 60Hz'. Empty when it can't be
/// read: the display is only asked on a thread that holds the window's GL context.
std::string DisplayModeText();

}
