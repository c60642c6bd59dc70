// Pasted texts of any bytes converted to markup for a pupil: the conversion must end in its
// own fixed point (converting the result again changes nothing) and in two blanks.
#include "text/typed_names.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the pupil: its pronoun kind, and whether it has a known-as name.
    qm::Pupil pupil;
    pupil.forename = "Anne-Marie";
    pupil.surname = "O'Brien";
    pupil.gender = data[0] % 3;
    if (data[0] & 4)
        pupil.knownAs = "Siân";
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string converted = qm::markup::ConvertToMarkup(text, pupil);
    if (!converted.empty()) {
        if (converted.size() < 3 || converted.substr(converted.size() - 2) != "  ")
            std::abort();
        if (qm::markup::ConvertToMarkup(converted, pupil) != converted)
            std::abort();
    }
    (void)qm::markup::ShowNames(text, ' ', pupil, (data[0] & 8) != 0);
    (void)qm::markup::PronounAlternatives(text);
    if (text.size() >= 2)
        (void)qm::markup::SetPronounKind(text, data[0] % 3);
    return 0;
}
