/*
 * Turns script and macro names into paths and lists the files of a folder by extension. The two
 * folder functions share one helper that creates the directory on the way. NamedFile accepts
 * absolute paths and ".." and doesn't call IsBareName, so a name that must stay inside the folder
 * has to pass IsBareName first.
 */
#include "script/script_files.h"

#include "platform/folders.h"

#include <algorithm>
#include <system_error>

namespace qm::script {

namespace {

std::filesystem::path MadeFolder(const char* name)
{
    std::filesystem::path folder = platform::SettingsFolder() / name;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string LowerAscii(std::string text)
{
    // Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters survive.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

}

std::filesystem::path ScriptsFolder()
{
    return MadeFolder("scripts");
}

std::filesystem::path MacrosFolder()
{
    return MadeFolder("macros");
}

std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, std::string_view extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // The error_code overloads keep a failed open or step from throwing; either one ends the loop.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const std::string name = it->path().filename().string();
        const size_t dot = name.rfind('.');
        // The dot may come first, so a file named just ".luau" matches ".luau".
        if (dot == std::string::npos || LowerAscii(name.substr(dot)) != extension)
            continue;
        files.push_back(it->path());
    }
    // Byte order of UTF-8 names is the order of their code points: capitals before small letters.
    std::sort(files.begin(), files.end());
    return files;
}

std::filesystem::path NamedFile(std::string_view name, const std::filesystem::path& folder, std::string_view extension)
{
    std::filesystem::path path = std::filesystem::path(std::string(name));
    if (!path.is_absolute())
        path = folder / path;
    // Any extension counts: "warmup" becomes "warmup.luau", but "v1.2" stays, its extension being
    // ".2".
    if (!path.has_extension())
        path += std::string(extension);
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

bool IsBareName(std::string_view name)
{
    // Two dots are refused anywhere, so "a..b" fails too.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}
