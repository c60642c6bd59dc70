#pragma once
// The entropy that binds the signed-in teacher's sealed files (copy.dat, pending.dat, undo.dat,
// the section histories) to the sign-in, held for as long as one read or write needs it.

#include "app/app.h"
#include "foundation/text.h"

#include <string>

namespace qm {

/// App::OfflineEntropy for as long as the object lives, wiped after.
struct SignInEntropy {
    std::string text;
    explicit SignInEntropy(const App& app)
        : text(app.OfflineEntropy())
    {
    }
    ~SignInEntropy() { WipeText(text); }
    SignInEntropy(const SignInEntropy&) = delete;
    SignInEntropy& operator=(const SignInEntropy&) = delete;
};

}
