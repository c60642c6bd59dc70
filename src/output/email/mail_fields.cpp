#include "output/email/mail_fields.h"

#include "foundation/text.h"

namespace qm {

std::string FillMailFields(std::string_view templateText, const MailFields& fields)
{
    std::string name = fields.forename;
    if (!fields.forename.empty() && !fields.surname.empty())
        name += ' ';
    name += fields.surname;

    const std::pair<std::string_view, const std::string*> tags[] = {
        { "[forename]", &fields.forename },
        { "[surname]", &fields.surname },
        { "[report]", &fields.report },
        { "[teacher]", &fields.teacher },
        { "[class]", &fields.className },
        { "[head]", &fields.head },
        { "[name]", &name },
    };

    std::string out;
    out.reserve(templateText.size());
    size_t i = 0;
    while (i < templateText.size()) {
        char c = templateText[i];
        if (c != '[') {
            out += c;
            ++i;
            continue;
        }
        size_t close = templateText.find(']', i);
        const std::string* value = nullptr;
        if (close != std::string_view::npos) {
            std::string tag = ToLower(std::string(templateText.substr(i, close - i + 1)));
            for (const auto& [tagText, tagValue] : tags) {
                if (tag == tagText) {
                    value = tagValue;
                    break;
                }
            }
        }
        // A word in brackets that isn't a tag, and a "[" never closed, are copied; reading goes
        // on after the "[", so a tag inside a second pair of brackets is still filled in.
        if (!value) {
            out += '[';
            ++i;
            continue;
        }
        out += *value;
        i = close + 1;
    }
    return out;
}

}
