#pragma once
// The maker's side of the update information, for the tests: an Ed25519 key made by openssl,
// and manifest.sig made by openssl over a manifest's exact bytes.

#include "foundation/hex.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qm::test {

class UpdateSigner {
public:
    /// Makes a key in `folder`; false (with a test failure) when openssl couldn't.
    bool Make(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        m_folder = folder;
        m_key = folder / "update-key.pem";
        ToolResult made = RunTool({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", m_key.string() });
        EXPECT_EQ(made.exitCode, 0) << made.output;
        ToolResult der = RunTool({ "openssl", "pkey", "-in", m_key.string(), "-pubout", "-outform", "DER" }, {},
            ToolOptions { {}, true });
        EXPECT_EQ(der.exitCode, 0) << der.errors;
        if (made.exitCode != 0 || der.exitCode != 0 || der.output.size() < 32)
            return false;
        // The DER of an Ed25519 public key ends in the 32 bytes of the key itself.
        m_publicHex = ToHex(der.output.substr(der.output.size() - 32));
        return true;
    }

    /// The public key as 64 hex digits.
    const std::string& PublicHex() const { return m_publicHex; }

    /// manifest.sig for these bytes: the Base64 of openssl's signature.
    std::string Sign(const std::string& manifest) const
    {
        const std::filesystem::path file = m_folder / "to-sign";
        std::ofstream(file, std::ios::binary) << manifest;
        ToolResult signature = RunTool({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", m_key.string(), "-in",
                                           file.string() },
            {}, ToolOptions { {}, true });
        EXPECT_EQ(signature.exitCode, 0) << signature.errors;
        ToolResult text = RunTool({ "base64", "-w", "76" }, signature.output);
        return text.output;
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_key;
    std::string m_publicHex;
};

}
