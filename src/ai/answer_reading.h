#pragma once
// Reading an AI's answer to a writing request: the bare text out of the wrappings AIs put
// round it (code fences, an introductory line, quotation marks), the versions of a request for
// several, the sections of a whole report, and the name and pronoun tags of a text. Pure
// logic: no ImGui, no qm::App.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// The answer with line ends made LF, trimmed, without a surrounding code fence, without an
/// introductory first line ("Here is the rewritten text:"), and without one pair of straight
/// quotes and then one pair of curly double quotes round it.
[[nodiscard]] std::string CleanAnswer(std::string_view answer);

/// The texts of an answer to a request for `count` versions: a JSON array of strings, or else
/// numbered or blank-line separated paragraphs; fitted to exactly `count` texts by repeating
/// the first ones or dropping the last ones. None at all when the answer holds no usable text.
[[nodiscard]] std::vector<std::string> ParseVersions(std::string_view answer, int count);

/// Files `value`, cleaned, under the number the key's first run of digits gives, when that is
/// 1 or more and the value isn't blank; a later entry of a number replaces the earlier one.
/// The number saturates instead of overflowing, so a long run of digits is one large number.
void AddSectionAnswer(std::map<int, std::string>& sections, std::string_view key, std::string_view value);

/// The sections of an answer to a whole-report request, by section number: a JSON object of
/// number to text, or an array of objects with "section" and "text". Empty when unreadable.
[[nodiscard]] std::map<int, std::string> ParseSections(std::string_view answer);

/// The text's name and pronoun tags, lower-cased, in order, repeats included: the bracketed
/// codes holding '/' (he/she, /b) and [name], [forename], [knownas], [surname], [fullname].
[[nodiscard]] std::vector<std::string> MarkupTags(std::string_view text);

}
