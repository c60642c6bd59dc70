/*
 * Lays out nothing itself: it turns a page document into pretty-printed JSON text and compares
 * that, byte for byte, with a kept text. One environment variable switches the same call from
 * comparing to writing, so a run in that mode passes without checking the document. A mismatch
 * saves the new text under the build folder before the failure is added, because the message names
 * that file.
 */
#include "support/golden_document.h"

#include "support/document_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qm::test {

namespace {

std::string ReadWhole(const std::filesystem::path& path, bool& found)
{
    std::ifstream file(path, std::ios::binary);
    // Taken before reading, so a file that exists but is empty counts as found.
    found = static_cast<bool>(file);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteWhole(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// The 1-based number of the first line where the texts differ, and both lines.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string lineA;
    std::string lineB;
    for (int number = 1;; ++number) {
        bool moreA = static_cast<bool>(std::getline(a, lineA));
        bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB)
            return "no line differs";
        if (!moreA || !moreB || lineA != lineB) {
            return "line " + std::to_string(number) + ": kept \"" + (moreA ? lineA : "(end)") + "\", laid out \""
                + (moreB ? lineB : "(end)") + "\"";
        }
    }
}

}

void ExpectMatchesGolden(const page::Document& document, const std::string& name)
{
    std::string actual;
    json::Value::WritePretty(actual, DocumentJson(document), 0);
    actual += '\n';
    std::filesystem::path kept = std::filesystem::path(QM_SOURCE_DIR) / "tests" / "page" / "golden" / (name + ".json");
    const char* update = std::getenv("QM_UPDATE_GOLDEN");
    // Unset, empty and "0" all mean compare; any other value writes, even "no".
    if (update && *update && std::string(update) != "0") {
        WriteWhole(kept, actual);
        return;
    }
    bool found = false;
    std::string expected = ReadWhole(kept, found);
    if (!found) {
        ADD_FAILURE() << "no kept document " << kept << " (run with QM_UPDATE_GOLDEN=1 to write it)";
        return;
    }
    if (expected == actual)
        return;
    std::filesystem::path left = std::filesystem::path(QM_BINARY_DIR) / "golden-actual" / (name + ".json");
    WriteWhole(left, actual);
    ADD_FAILURE() << "the document differs from " << kept << " at " << FirstDifference(expected, actual)
                  << "; as laid out: " << left;
}

}
