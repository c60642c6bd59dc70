// The fill-in scans the document once: each "[" is looked for once and each "]" after it once,
// so a document of any size takes time in proportion to its length.

#include "output/rtf/rtf_fill_in.h"

#include "page/open_class_layout.h"

namespace qm::rtf {

PlaceholderParts SplitPlaceholder(std::string_view inside)
{
    // A control word ends as RTF ends it: after its letters and a number, a blank after it
    // being part of it. Word puts that blank after every control word, but other word
    // processors end one with a line break ("\loch" and LF), and "\b0name" is the word and
    // then the text: a control word that ran on to the next blank would take the name with it.
    PlaceholderParts parts;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    const size_t size = inside.size();
    size_t i = 0;
    while (i < size) {
        const char c = inside[i];
        if (c != '\\') {
            if (c == '{' || c == '}' || c == '\r' || c == '\n')
                parts.codes += c;
            else
                parts.name += c;
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < size && isLetter(inside[i])) {
            while (i < size && isLetter(inside[i]))
                ++i;
            if (i + 1 < size && inside[i] == '-' && isDigit(inside[i + 1]))
                ++i;
            while (i < size && isDigit(inside[i]))
                ++i;
            if (i < size && inside[i] == ' ')
                ++i;
        } else if (i < size) {
            // A control symbol: one character; "\'" takes the two hex digits of its byte.
            const char symbol = inside[i++];
            for (int digits = 0; symbol == '\'' && digits < 2 && i < size && isHex(inside[i]); ++digits)
                ++i;
        }
        parts.codes.append(inside.substr(start, i - start));
    }
    return parts;
}

std::string FillIn(std::string_view document, const ClassData& data, const SchoolInfo& school, int pupil,
    bool surnameFirst, const SubjectNames& subjectNames)
{
    if (pupil < 0 || size_t(pupil) >= data.pupils.size())
        return std::string(document);

    const OpenLayout& layout = PupilLayout(data, pupil);
    const std::vector<bool> hidden = ReportHiddenItems(data, pupil);
    const MarkupContext context = MakeMarkupContext(data, school, pupil, -1, surnameFirst);
    SubjectRequest request;
    request.layout = &layout;
    request.subjectNames = &subjectNames;
    request.hidden = &hidden;
    request.sections = size_t(pupil) < data.reports.size() ? &data.reports[size_t(pupil)].sections : nullptr;
    request.data = &data;
    request.school = &school;
    request.pupil = pupil;
    request.surnameFirst = surnameFirst;
    request.context = &context;

    std::string out;
    out.reserve(document.size() + document.size() / 4);
    size_t position = 0;
    while (position < document.size()) {
        size_t open = document.find('[', position);
        if (open == std::string_view::npos) {
            out.append(document.substr(position));
            break;
        }
        out.append(document.substr(position, open - position));
        const size_t close = document.find(']', open + 1);
        if (close == std::string_view::npos) {
            out.append(document.substr(open));
            break;
        }
        // "[a [forename]": the placeholder starts at the second "[".
        const size_t second = document.find('[', open + 1);
        if (second < close) {
            out.append(document.substr(open, second - open));
            open = second;
        }

        const PlaceholderParts parts = SplitPlaceholder(document.substr(open + 1, close - open - 1));
        const std::string placeholder = "[" + parts.name + "]";
        const std::string expanded = markup::ExpandField(placeholder, context, true);
        if (expanded != placeholder) {
            out += EscapeText(expanded);
        } else {
            bool found = false;
            const std::string subject = SubjectText(request, parts.name, found);
            // A placeholder nobody knows stays visible, without the codes inside it.
            out += found ? subject : EscapeText(placeholder);
        }
        out += parts.codes;
        position = close + 1;
    }
    return out;
}

}
