#pragma once
// The offline voices' downloads as the stand-in download server serves them: the speech
// program's release (the stand-in speech program) and voice models staged as folders, each
// packed into the archive the catalogue names, with the catalogue's line of its size and digest.

#include "foundation/files.h"
#include "foundation/sha256.h"
#include "support/run_tool.h"
#include "voice/offline_voices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qm::test {

inline constexpr const char* kAlbaFolder = "vits-piper-en_GB-alba-medium";

inline void WriteStagedFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// Stages the speech program's release and the Alba model (kAlbaFolder) under `stage`.
inline void StageReleaseAndAlba(const std::filesystem::path& stage)
{
    const std::string release = tts::kSpeechProgramFolder;
    const std::filesystem::path program = stage / release / tts::kSpeechProgramFile;
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(std::string(QM_FIXTURES_DIR) + "/speech_program.py", program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    WriteStagedFile(stage / release / "lib" / "libsherpa-onnx-c-api.so", "library");
    WriteStagedFile(stage / kAlbaFolder / "en_GB-alba-medium.onnx", "model");
    WriteStagedFile(stage / kAlbaFolder / "tokens.txt", "tokens");
    WriteStagedFile(stage / kAlbaFolder / "espeak-ng-data" / "phontab", "data");
}

/// Packs `folder` of `stage` into `served / relative` (the same bytes every time) and gives the
/// archive's bytes in `bytes`; the catalogue's line is CatalogueLine's.
inline void PackStaged(const std::filesystem::path& stage, const std::filesystem::path& served, const std::string& folder,
    const std::string& relative, std::string& bytes)
{
    std::filesystem::create_directories((served / relative).parent_path());
    const ToolResult made = RunTool({ "tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner", "-C",
        stage.string(), "-cjf", (served / relative).string(), folder });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_TRUE(ReadFile(served / relative, bytes));
}

inline std::string CatalogueLine(const std::string& folder, const std::string& bytes)
{
    return folder + " " + std::to_string(bytes.size()) + " " + Sha256Hex(bytes) + "\n";
}

}
