// Plain-text field expansion and the name-and-pronoun checks on arbitrary bytes: nothing
// fails, a text without brackets comes back as it was, a pronoun choice always shows one of
// the tag's own parts, a they-form, the pupil's name or the tag as written, and a typed word
// is judged the same with punctuation around it. The first byte picks the pupil (one of each
// pronoun kind, a name ending in s, a name ending in a letter outside ASCII, an out-of-range
// kind, or none), the pronouns flag and the date; the rest is the text, and the pupil's date of
// birth when it holds a "|".

#include "text/markup_context.h"
#include "text/pronouns.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "expand field fuzz: %s\n", what);
        std::abort();
    }
}

static qm::Pupil MakePupil(const char* forename, const char* knownAs, const char* surname, int gender)
{
    qm::Pupil pupil;
    pupil.forename = forename;
    pupil.knownAs = knownAs;
    pupil.surname = surname;
    pupil.gender = gender;
    pupil.upn = "A123";
    return pupil;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qm::Pupil pupils[] = { MakePupil("Kit", "", "Hale", 0), MakePupil("Jess", "", "O'Brien", 1),
        MakePupil("Sam", "", "", 2), MakePupil("Christopher", "Thomas", "Ray", 0),
        MakePupil("Zo\xC3\xAB", "", "ap Rhys", 2), MakePupil("", "", "", 9), MakePupil("Si\xC3\xA2n", "", "Evans", 1) };
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    qm::Pupil pupil = pupils[(choice & 7) % 7];
    const bool withPupil = (choice & 7) != 7;
    std::string_view dob;
    if (const size_t bar = text.find('|'); bar != std::string_view::npos) {
        dob = text.substr(bar + 1);
        text = text.substr(0, bar);
    }
    pupil.dob = std::string(dob);

    qm::MarkupContext context;
    context.pupil = withPupil ? &pupil : nullptr;
    context.surnameFirst = (choice & 8) != 0;
    context.sessions = (choice & 16) != 0;
    context.school = "[b]Oak[/b]field [he/she]";
    context.teachers = { "A", "B", "C" };
    context.date = (choice & 32) ? "2024-02-29" : std::string(dob);
    context.attendance[0] = 180;
    context.attendance[2] = 6;
    context.attendance[3] = (choice & 64) ? 190 : 0;
    const bool pronouns = (choice & 128) != 0;

    const std::string expanded = qm::markup::ExpandField(text, context, pronouns);
    if (text.find('[') == std::string_view::npos)
        Check(expanded == text, "a text without tags changed");

    // Every tag-sized piece of the text, as a choice tag.
    const std::string name = qm::markup::ChoiceName(context.pupil);
    for (size_t start = 0; start < text.size() && start < 64; ++start) {
        const std::string_view tag = text.substr(start, 24);
        for (int mentions : { 0, 1 }) {
            const std::string shown = qm::markup::ChoiceText(tag, context.pupil, mentions);
            std::string_view pair = tag;
            if (!pair.empty() && (pair.front() == '*' || pair.front() == '='))
                pair.remove_prefix(1);
            const bool ownText = shown.empty() || shown == pair || pair.find(shown) != std::string_view::npos;
            const bool nameForm = !name.empty() && shown.rfind(name, 0) == 0 && shown.size() <= name.size() + 2;
            const std::string they = qm::markup::TheyForm(pair, 2);
            Check(ownText || nameForm || shown == they, "a choice shows text from nowhere");
        }
        (void)qm::markup::IsKnownPair(tag);
    }

    // Punctuation around a word doesn't change whether it is the pupil's name or a pronoun.
    const std::string_view word = text.substr(0, text.find(' '));
    const bool bare = qm::markup::IsNameOrPronoun(word, context.pupil);
    Check(qm::markup::IsNameOrPronoun("(" + std::string(word) + ",", context.pupil) == bare
            || word.empty() || static_cast<unsigned char>(word.back()) >= 0x80
            || static_cast<unsigned char>(word.front()) >= 0x80,
        "punctuation changed a word's meaning");
    return 0;
}
