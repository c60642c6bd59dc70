#pragma once
// The seam through which foundation code keeps secrets (the AI-access token) in the system's
// credential store without knowing which one: platform implements it.

#include <string>
#include <string_view>

namespace qm {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Creates or replaces the secret kept under `target`.
    virtual bool Save(std::string_view target, std::string_view secret) = 0;
    // Empties `secret`, then fills it when a secret is kept under `target`.
    virtual bool Load(std::string_view target, std::string& secret) = 0;
    // True when removed, or when nothing was kept under `target`.
    virtual bool Delete(std::string_view target) = 0;
};

}
