// Names and pronouns typed or pasted as plain words becoming tags; the pronoun menu's
// rewrites; the source spans of parsed text.
#include "text/typed_names.h"
#include "support/pupils.h"
#include "foundation/text.h"
#include "text/pronouns.h"
#include "support/temp_home.h" // TestSeed

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qm;

using qm::test::MakePupil;

// Checks the conversion of plain words to tags in two ways: tables of literal cases with exact
// results, and random texts held to general rules. The table rows point at the constant pupils
// defined here, so the tests share them without changing them. The span tests first parse a text
// into runs and then ask for the byte ranges of those runs. The random test glues words and marks
// together, converts the result, and compares the words outside the tags with the words that went
// in. It also expands each tag to see that it reads as something fitting the pupil.
const Pupil kKit = MakePupil("Kit", 0);
// The third argument is the known-as name and the fourth the surname. With a known-as name, "Kit"
// gives the name tag [*he/she], while "Christopher" gives [forename].
const Pupil kChristopher = MakePupil("Christopher", 0, "Kit");
const Pupil kJess = MakePupil("Jess", 1);
const Pupil kSam = MakePupil("Sam", 2);
const Pupil kAnneMarie = MakePupil("Anne-Marie", 1, "", "O'Brien");
const Pupil kSian = MakePupil("Siân", 1, "", "Ó Briain");
const Pupil kMaryAnn = MakePupil("Mary Ann", 1);
const Pupil kDarcy = MakePupil("D\u2019Arcy", 0); // the record has a curly apostrophe

TEST(TypedNames, ShowNames)
{
    // The character after the word settles unclear pronouns: for Jess, "her" before a space is
    // [=his/her], but before a full stop it is [=him/her]. Asking for a capital changes he/she and
    // his/her tags, yet his/hers and him/her stay in small letters. An empty tag means the word is
    // left as typed.
    const struct {
        const Pupil* pupil;
        const char* word;
        char following;
        bool capital;
        const char* tag;
    } cases[] = {
        // The pupil's name, possessive and plain.
        { &kKit, "Kit's", ' ', false, "[*his/her]" },
        { &kKit, "Kit's", ' ', true, "[*His/Her]" },
        { &kKit, "kit'", ' ', false, "[*his/her]" },
        { &kKit, "KIT'S", ',', false, "[*his/her]" },
        { &kKit, "Kits", ' ', false, "[*his/hers]" },
        { &kKit, "Kits", ' ', true, "[*his/hers]" },
        { &kKit, "kit", ' ', false, "[*he/she]" },
        { &kKit, "Kit", '.', true, "[*He/She]" },
        { &kKit, "Kit\u2019s", ' ', false, "[*his/her]" },
        { &kKit, "Kit\u2018s", ' ', false, "[*his/her]" },
        { &kKit, "Kitty", ' ', false, "" },
        { &kKit, "Kit's's", ' ', false, "" },
        { &kKit, "", ' ', true, "" },
        // A known-as name: the forename is a name of its own, and both make possessives.
        { &kChristopher, "Christopher", ' ', false, "[forename]" },
        { &kChristopher, "christopher", ' ', true, "[forename]" },
        { &kChristopher, "Christopher's", ' ', false, "[*his/her]" },
        { &kChristopher, "Christophers", ' ', false, "[*his/hers]" },
        { &kChristopher, "Kit", ' ', false, "[*he/she]" },
        { &kChristopher, "Kit's", ' ', true, "[*His/Her]" },
        // Names as schools write them.
        { &kAnneMarie, "anne-marie", ' ', false, "[*he/she]" },
        { &kAnneMarie, "Anne-Marie's", ' ', false, "[*his/her]" },
        { &kAnneMarie, "Anne", ' ', false, "" },
        { &kAnneMarie, "O'Brien", ' ', false, "" }, // the surname isn't a name tag
        { &kSian, "Siân", ' ', false, "[*he/she]" },
        { &kSian, "SIân's", ' ', true, "[*His/Her]" },
        { &kSian, "Sian", ' ', false, "" }, // letters beyond ASCII are compared as they are
        { &kMaryAnn, "Mary", ' ', false, "" },
        { &kMaryAnn, "Ann", ' ', false, "" },
        { &kDarcy, "D'Arcy", ' ', false, "[*he/she]" },
        { &kDarcy, "d\u2019arcy's", ' ', false, "[*his/her]" },
        { &kJess, "Jess'", ' ', false, "[*his/her]" },
        { &kJess, "Jess's", ' ', false, "[*his/her]" },
        { &kJess, "Jesss", ' ', false, "[*his/hers]" },
        // Pronoun kind 0.
        { &kKit, "he", ' ', false, "[=he/she]" },
        { &kKit, "he", ' ', true, "[=He/She]" },
        { &kKit, "He", ' ', false, "[=He/She]" },
        { &kKit, "himself", '.', false, "[=himself/herself]" },
        { &kKit, "boy", ' ', false, "[=boy/girl]" },
        { &kKit, "his", ' ', false, "[=his/her]" },
        { &kKit, "his", ' ', true, "[=His/Her]" },
        { &kKit, "his", '.', false, "[=his/hers]" },
        { &kKit, "his", '\t', false, "[=his/hers]" },
        { &kKit, "him", ' ', false, "[=him/her]" },
        { &kKit, "His", ' ', false, "[=His/Her]" },
        { &kKit, "HE", ' ', false, "" },
        { &kKit, "Him", ' ', false, "" },
        { &kKit, "she", ' ', false, "" },
        { &kKit, "her", ' ', false, "" },
        { &kKit, "girl", ' ', false, "" },
        { &kKit, "they", ' ', false, "" },
        // Pronoun kind 1.
        { &kJess, "her", ' ', false, "[=his/her]" },
        { &kJess, "her", ' ', true, "[=His/Her]" },
        { &kJess, "her", '.', false, "[=him/her]" },
        { &kJess, "her", ',', true, "[=him/her]" },
        { &kJess, "hers", '.', false, "[=his/hers]" },
        { &kJess, "she", ' ', false, "[=he/she]" },
        { &kJess, "She", ' ', false, "[=He/She]" },
        { &kJess, "Her", ' ', false, "[=His/Her]" },
        { &kJess, "herself", ' ', false, "[=himself/herself]" },
        { &kJess, "girl", ' ', false, "[=boy/girl]" },
        { &kJess, "he", ' ', false, "" },
        { &kJess, "his", ' ', false, "" },
        { &kJess, "boy", ' ', false, "" },
        // Pronoun kind 2.
        { &kSam, "they", ' ', false, "[=he/she]" },
        { &kSam, "they", ' ', true, "[=He/She]" },
        { &kSam, "They", ' ', false, "[=He/She]" },
        { &kSam, "their", ' ', false, "[=his/her]" },
        { &kSam, "their", '.', true, "[=His/Her]" },
        { &kSam, "Their", ' ', false, "[=His/Her]" },
        { &kSam, "theirs", '.', false, "[=his/hers]" },
        { &kSam, "them", ' ', false, "[=him/her]" },
        { &kSam, "themself", ' ', false, "[=himself/herself]" },
        { &kSam, "themselves", ' ', false, "[=himself/herself]" },
        { &kSam, "boy", ' ', false, "[=boy/girl]" },
        { &kSam, "girl", ' ', false, "[=boy/girl]" },
        { &kSam, "he", ' ', false, "" },
        { &kSam, "her", ' ', false, "" },
    };
    for (const auto& each : cases) {
        // The message names the pupil, word, next character and capital, because a failure in a
        // loop would otherwise not say which row it came from.
        EXPECT_EQ(markup::ShowNames(each.word, each.following, *each.pupil, each.capital), each.tag)
            << each.pupil->forename << ": \"" << each.word << "\" before '" << each.following << "'"
            << (each.capital ? ", capital" : "");
    }
}

// Kind 7 is outside the three kinds 0 to 2. A name tag doesn't depend on the kind, so "Kit" still
// converts, while no pronoun belongs to such a pupil.
TEST(TypedNames, AnUnknownPronounKindKeepsOnlyTheNames)
{
    const Pupil pupil = MakePupil("Kit", 7);
    EXPECT_EQ(markup::ShowNames("Kit", ' ', pupil, false), "[*he/she]");
    for (const char* word : { "he", "she", "they", "his", "her", "their", "boy", "girl" })
        EXPECT_EQ(markup::ShowNames(word, ' ', pupil, false), "") << word;
    // A pupil without a forename still has pronouns, so an empty name must not stop the search for
    // them.
    EXPECT_EQ(markup::ShowNames("he", ' ', MakePupil("", 0), false), "[=he/she]");
    // An empty name with the possessive "s" added would be just "s", so this word would match if
    // empty names took part in the comparison.
    EXPECT_EQ(markup::ShowNames("s", ' ', MakePupil("", 0), false), "");
}

TEST(TypedNames, ConvertToMarkup)
{
    // Unlike ShowNames, the conversion writes most tags without a "=" or "*" prefix; the words
    // knownas and shortname are the ones here that give [*He/She]. A full stop is followed by two
    // spaces, "!", "?" and ":" by one, but the end of the text always gets two. A text without a
    // closing mark gains a full stop. Only the very first letter of the text is raised in ordinary
    // words ("a.b" becomes "A.  b."), whereas single pronouns gain a capital after each sentence
    // end, colon or line break.
    const struct {
        const Pupil* pupil;
        const char* pasted;
        const char* converted;
    } cases[] = {
        { &kKit, "kit is kind .he helps her(sister)", "[He/She] is kind.  [He/She] helps [his/her] (sister).  " },
        { &kKit, "Scored 3.5 , well done", "Scored 3.5, well done.  " },
        { &kKit, "a[b]c", "A [b] c.  " },
        { &kKit, "it is his/hers", "It is his/hers.  " },
        { &kKit, "it is HIS/HER", "It is [his/her].  " },
        { &kKit, "", "" },
        { &kKit, " . ", "" },
        { &kKit, "\n\n.\n\n", "" },
        { &kKit, "\n\nhello\n\n", "Hello.  " },
        // Pronouns of every kind become tags, whatever the pupil's own.
        { &kKit, "She gave her book to him.", "[He/She] gave [his/her] book to [him/her].  " },
        { &kSam, "he was proud of himself and herself", "[He/She] was proud of [himself/herself] and [himself/herself].  " },
        { &kJess, "The book is hers. It was his.", "The book is [his/hers].  It was [his/hers].  " },
        { &kJess, "Give it to her, then his friend", "Give it to [him/her], then [his/her] friend.  " },
        { &kJess, "her work", "[His/Her] work.  " },
        { &kJess, "his work", "[His/Her] work.  " },
        { &kJess, "well done!she tried? he did: his best", "Well done! [He/She] tried? [He/She] did: [His/Her] best.  " },
        { &kJess, "in class\nshe listens", "In class\n[He/She] listens.  " },
        { &kJess, "[b]he tried", "[b] [he/she] tried.  " },
        { &kJess, "(she tried)", "([He/She] tried).  " },
        { &kJess, "HE and Him and Hers", "HE and Him and Hers.  " },
        { &kJess, "They did their best", "They did their best.  " },
        // Pairs written with a slash.
        { &kSam, "ask him/her or her/him", "Ask [him/her] or [him/her].  " },
        { &kSam, "x he/she and She/He and HE/SHE", "X [he/she] and [He/She] and [he/she].  " },
        // Only single words gain a capital at the start of a sentence.
        { &kSam, "he/she tried. his/her work", "[he/she] tried.  [his/her] work.  " },
        { &kSam, "x His/Her Her/His his/her HER/HIS", "X [His/Her] [His/Her] [his/her] [his/her].  " },
        { &kSam, "x hers/his Hers/His", "X [his/hers] [his/hers].  " },
        { &kSam, "x himself/herself Herself/Himself", "X [himself/herself] [himself/herself].  " },
        { &kSam, "x boy/girl GIRL/BOY BOY Girl", "X [boy/girl] [boy/girl] [boy/girl] [boy/girl].  " },
        { &kSam, "x Himself", "X [himself/herself].  " },
        // The pupil's names, and the names of name tags written as words.
        { &kKit, "KIT tried; kit's work", "[He/She] tried; kit's work.  " },
        { &kChristopher, "Kit and Christopher and christopher", "[He/She] and [He/She] and [He/She].  " },
        { &kKit, "forename surname knownas shortname Forename", "[forename] [surname] [*He/She] [*He/She] Forename.  " },
        { &kAnneMarie, "anne-marie O'Brien tried", "[He/She] O'Brien tried.  " },
        { &kSian, "siân has worked hard", "[He/She] has worked hard.  " },
        { &kMaryAnn, "Mary Ann has worked hard", "Mary Ann has worked hard.  " },
        { &kDarcy, "D\u2019Arcy\u2019s work: d\u2019arcy tried", "D'Arcy's work: [He/She] tried.  " },
        // Spacing, sentence ends and capitals.
        { &kKit, "a  b\t\tc\r\nd   \nend.", "A b c\nd\nend.  " },
        { &kKit, "a.b", "A.  b.  " },
        { &kKit, "(a)", "(a).  " },
        { &kKit, "Is it? Yes!", "Is it? Yes!  " },
        { &kKit, "Note:", "Note:  " },
        { &kKit, "1,000 pupils , 2 . 5 x", "1,000 pupils, 2.  5 x.  " },
        { &kKit, "a ,b", "A, b.  " },
        { &kKit, "3.5.6 and 1,2,3", "3.5.6 and 1,2,3.  " },
        { &kKit, "don\u2019t stop", "Don't stop.  " },
        { &kKit, "élan", "élan.  " },
        { &kKit, "a [b c", "A [ b c.  " },
        { &kKit, "[a][b]", "[a] [b].  " },
        { &kKit, "x [b\nc] y", "X [b\nc] y.  " },
        { &kKit, "quote \"ok\"", "Quote \" ok \".  " },
    };
    for (const auto& each : cases)
        EXPECT_EQ(markup::ConvertToMarkup(each.pasted, *each.pupil), each.converted) << each.pasted;
}

TEST(TypedNames, SetPronounKind)
{
    // The kind here selects the tag's prefix: 0 for none, 1 for "=", 2 for "*". The old prefix
    // goes first and the new one follows the bracket, so "[*his/hers]" with kind 1 becomes
    // "[=his/hers]". A lone "[" is too short to be a tag and comes back unchanged.
    const struct {
        const char* tag;
        int kind;
        const char* rewritten;
    } cases[] = {
        { "[=he/she]", 2, "[*he/she]" },
        { "[=he/she]", 0, "[he/she]" },
        { "[=he/she]", 1, "[=he/she]" },
        { "[]", 1, "[=]" },
        { "[His/Her]", 1, "[=His/Her]" },
        { "[His/Her]", 2, "[*His/Her]" },
        { "[*his/hers]", 0, "[his/hers]" },
        { "[*his/hers]", 1, "[=his/hers]" },
        { "[=]", 0, "[]" },
        { "[==he/she]", 0, "[=he/she]" }, // only one prefix is taken off
        { "[", 1, "[" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(markup::SetPronounKind(each.tag, each.kind), each.rewritten) << each.tag << " kind " << each.kind;
}

TEST(TypedNames, PronounAlternatives)
{
    // Only his/her and his/hers have a counterpart, made by adding or dropping the last "s"; the
    // prefix and the case of the other letters stay. "[his/he]" shows that a tag merely starting
    // like one of them is left alone.
    const struct {
        const char* tag;
        const char* other;
    } cases[] = {
        { "[His/Her]", "[His/Hers]" },
        { "[HIS/HER]", "[HIS/HERS]" },
        { "[his/her]", "[his/hers]" },
        { "[=his/hers]", "[=his/her]" },
        { "[*His/Hers]", "[*His/Her]" },
        { "[He/She]", "[He/She]" },
        { "[him/her]", "[him/her]" },
        { "", "" },
        { "[his/he]", "[his/he]" },
    };
    for (const auto& each : cases) {
        EXPECT_EQ(markup::PronounAlternatives(each.tag), each.other) << each.tag;
        // Each his/her tag and its counterpart turn into one another.
        EXPECT_EQ(markup::PronounAlternatives(markup::PronounAlternatives(each.tag)), each.tag) << each.tag;
    }
    // The "s" goes whatever its case; one put back follows the case of the "r" before it.
    EXPECT_EQ(markup::PronounAlternatives("[His/HerS]"), "[His/Her]");
    // "[his/heR]" gains a capital "S" after its capital "R". By the same rule "[His/HerS]" would
    // come back as "[His/Hers]", so it could not pass the round trip asked of the table above.
    EXPECT_EQ(markup::PronounAlternatives("[his/heR]"), "[his/heRS]");
}

TEST(TypedNames, EqualsNoCaseAndStraightenQuotes)
{
    // Case is ignored for ASCII letters only. The two forms of "â" below are different bytes and
    // so count as different letters, and a trailing space makes the lengths differ.
    EXPECT_TRUE(markup::EqualsNoCase("O'Brien", "o'bRIEN"));
    EXPECT_TRUE(markup::EqualsNoCase("", ""));
    EXPECT_FALSE(markup::EqualsNoCase("Siân", "SIÂN"));
    EXPECT_FALSE(markup::EqualsNoCase("Kit", "Kit "));
    EXPECT_EQ(markup::StraightenQuotes("\u2018Kit\u2019s\u2019 \u201Cok\u201D"), "'Kit's' \u201Cok\u201D");
    // Broken or cut-off sequences stay as they are.
    EXPECT_EQ(markup::StraightenQuotes("a\xE2\x80"), "a\xE2\x80");
    // These three bytes are the UTF-8 form of U+2018, so three bytes shrink to one and later
    // offsets in the text move.
    EXPECT_EQ(markup::StraightenQuotes("\xE2\x80\x98"), "'");
    // Only the middle byte differs from the quote above, so a match must look at all three bytes.
    EXPECT_EQ(markup::StraightenQuotes("\xE2\x81\x98"), "\xE2\x81\x98");
}

// The pupil is given through the context, which is declared before the list and therefore outlives
// it. The spans are returned by value and can be used after both have gone.
std::vector<markup::Span> SpansOf(const char* text, const Pupil* pupil = &kKit)
{
    MarkupContext context;
    context.pupil = pupil;
    markup::RunList list(context);
    list.Parse(text);
    return markup::TagSpans(list.runs);
}

// Writes each span as a half-open range with a "t" when it came from a tag, and a space after it.
// The expected strings therefore end in a space, and a text without runs gives an empty string.
std::string Describe(const std::vector<markup::Span>& spans)
{
    std::string out;
    for (const markup::Span& span : spans)
        out += "[" + std::to_string(span.start) + "," + std::to_string(span.end) + (span.fromTag ? ")t " : ") ");
    return out;
}

TEST(TypedNames, TagSpans)
{
    // Offsets count bytes of the source text, not characters. In the first row "a" takes byte 0,
    // the two-byte "é" takes 1 and 2, "[b]" fills 3 to 5 without a span, and "x" is at 6. A tag
    // that makes text has one span over all its bytes, brackets included, such as [0,10) for
    // "[forename]".
    const struct {
        const char* text;
        const char* spans;
    } cases[] = {
        // "[b]" makes no run, so it leaves a gap.
        { "a\xC3\xA9[b]x", "[0,1) [1,3) [6,7) " },
        { "[forename] ok", "[0,10)t [10,11) [11,12) [12,13) " },
        { "a\nb", "[0,1) [1,2) [2,3) " },
        { "\xE2\x82\xAC\xF0\x9F\x98\x80", "[0,3) [3,7) " },
        // A cut-off character ends with the text; a stray byte is one unit.
        { "a\xE2\x82", "[0,1) [1,3) " },
        { "\x80z", "[0,1) [1,2) " },
        { "", "" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(Describe(SpansOf(each.text)), each.spans) << each.text;
}

TEST(TypedNames, TagSpansOfLineBreaksAndTags)
{
    const std::vector<markup::Span> spans = SpansOf("[He/She]\n[tick]");
    // An assertion that ends the test is needed here, because the lines below index the first
    // three spans.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].start, 0u);
    EXPECT_EQ(spans[0].end, 8u);
    EXPECT_EQ(spans[0].fromTag, 1);
    // "[He/She]" is eight bytes long, so the line break is byte 8 and has a span of its own. The
    // six bytes of "[tick]" follow from 9 up to 15.
    EXPECT_EQ(spans[1].start, 8u);
    EXPECT_EQ(spans[1].end, 9u);
    EXPECT_EQ(spans[1].fromTag, 0);
    EXPECT_EQ(spans[2].start, 9u);
    EXPECT_EQ(spans[2].end, 15u);
    EXPECT_EQ(spans[2].fromTag, 1);
}

// [SECTION] Random pasted texts

bool IsWordByte(char c)
{
    // Plain char may be signed, and then no byte would compare as 128 or more; the cast makes that
    // test work.
    const auto byte = static_cast<unsigned char>(c);
    // The slash keeps "his/her" in one piece and the apostrophe keeps "Kit's". Bytes from 128 up
    // are all taken as word bytes, so UTF-8 letters aren't split, but curly quotes would join a
    // word too.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c == '-'
        || c == '/' || c == '_' || c == '`' || byte >= 128;
}

// The words of a text without tags: runs of word characters, with "." and "," between digits
// kept inside.
std::vector<std::string> WordsOf(std::string_view text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A mark stays inside only between two digits: "3.5" is one word, while the full stop in
        // "10." ends it. The length is tested before the next character is read.
        const bool inNumber = (c == '.' || c == ',') && !word.empty() && digit(word.back()) && i + 1 < text.size()
            && digit(text[i + 1]);
        if (IsWordByte(c) || inNumber) {
            word += c;
            continue;
        }
        if (!word.empty())
            words.push_back(std::move(word));
        // A moved-from string has no guaranteed content, so it is cleared before the next word is
        // gathered.
        word.clear();
    }
    // A word that runs to the end of the text has no separator after it to store it in the loop.
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::string Lower(std::string text)
{
    return ToLower(std::move(text));
}

// A word the conversion may turn into a tag: a name or pronoun, a pair of pronouns, or the
// name of a name tag.
bool IsPupilWord(const std::string& word, const Pupil& pupil)
{
    if (markup::IsNameOrPronoun(word, &pupil))
        return true;
    // A pair needs exactly one slash, with a pronoun on both sides. The halves are looked up
    // without a pupil, so a name beside a slash doesn't make a pair.
    const size_t slash = word.find('/');
    if (slash != std::string::npos && word.find('/', slash + 1) == std::string::npos
        && markup::IsNameOrPronoun(word.substr(0, slash), nullptr)
        && markup::IsNameOrPronoun(word.substr(slash + 1), nullptr))
        return true;
    // This ignores case, although the conversion leaves "Forename" as a word. That does no harm,
    // since the same test filters the words both before and after converting.
    const std::string lower = Lower(word);
    return lower == "forename" || lower == "knownas" || lower == "shortname" || lower == "surname";
}

// Everything a tag may read as for the pupil: the names, their possessives, and the pupil's
// own pronouns (also with a capital).
std::set<std::string> FormsOf(const Pupil& pupil)
{
    const std::string name = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
    // A name ending in "s" takes only an apostrophe: "Jess" gives "Jess'", and "Kit" gives
    // "Kit's".
    const bool endsInS = !name.empty() && (name.back() == 's' || name.back() == 'S');
    std::set<std::string> forms = { name, name + (endsInS ? "'" : "'s"), pupil.forename, pupil.surname };
    // The rows are indexed by the pupil's gender, which must be 0, 1 or 2 here; nothing checks it.
    static const std::vector<std::vector<std::string>> pronouns = {
        { "he", "him", "his", "himself", "boy" },
        { "she", "her", "hers", "herself", "girl" },
        { "they", "them", "their", "theirs", "themself", "child" },
    };
    // Each word is copied, so raising its first letter leaves the static table alone. The words
    // all begin with a small ASCII letter, which the arithmetic below relies on.
    for (std::string each : pronouns[size_t(pupil.gender)]) {
        forms.insert(each);
        each[0] = char(each[0] - 'a' + 'A');
        forms.insert(each);
    }
    return forms;
}

TEST(TypedNames, ConvertedTextsKeepTheirWordsAndReadRightForThePupil)
{
    // The engine's numbers are fixed by the standard, and the picks use a plain remainder rather
    // than a library distribution, so one seed gives the same texts with any standard library.
    std::mt19937_64 random(test::TestSeed());
    // Every pupil here has a gender from 0 to 2, as FormsOf needs. "Jo" is also the beginning of
    // "Joanne" and of "Jo-Jo", so a name matched by its beginning alone would show up.
    const std::vector<Pupil> pupils = { kKit, kChristopher, kJess, kSam, kAnneMarie, kSian, kMaryAnn,
        MakePupil("Seán", 2, "", "O'Brien"), MakePupil("Jo", 0, "Joanne"), MakePupil("Jo", 1, "Jo-Jo") };
    // Some of these are names or pronouns for certain pupils, such as "Kit's" or "they".
    // IsPupilWord decides for each pupil, not the list a word came from.
    const std::vector<std::string> ordinary = { "kind", "worked", "hard", "and", "the", "is", "they", "their",
        "them", "Their", "3.5", "1,000", "10", "don\u2019t", "well-being", "co-operative", "caf\xC3\xA9", "Gw\xC5\xB5r",
        "it's", "and/or", "n/a", "A", "x_y", "`q`", "Kit's", "Jess's", "Hers", "HE", "Him", "HIS/HER", "Mary",
        "Ann", "Anne", "O'Brien" };
    const std::vector<std::string> gendered = { "he", "she", "He", "She", "his", "her", "His", "Her", "hers",
        "him", "himself", "herself", "Himself", "boy", "girl", "BOY", "he/she", "She/He", "His/Her", "her/his",
        "hers/his", "him/her", "her/him", "himself/herself", "girl/boy", "forename", "surname", "knownas",
        "shortname" };
    const std::vector<std::string> marks = { ".", ",", "!", "?", ":", ";", "(", ")", "\"", "-", "&", "...", "\n" };
    // The single space is listed three times to be drawn more often. The empty gap glues
    // neighbours together, so "he" and "she" may arrive as the one word "heshe".
    const std::vector<std::string> gaps = { " ", " ", " ", "  ", "\t", "\r\n", "" };

    for (int round = 0; round < 400; ++round) {
        const Pupil& pupil = pupils[random() % pupils.size()];
        const std::string name = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
        const std::vector<std::string> names = { name, Lower(name), pupil.forename, ToLower(pupil.forename) };

        std::string pasted;
        // A text has 0 to 23 pieces, so the empty text comes up as well.
        for (int n = int(random() % 24); n > 0; --n) {
            // Of ten values, four give an ordinary word, three a gendered one, one a name and two
            // a mark.
            const int pick = int(random() % 10);
            if (pick < 4)
                pasted += ordinary[random() % ordinary.size()];
            else if (pick < 7)
                pasted += gendered[random() % gendered.size()];
            else if (pick < 8)
                pasted += names[random() % names.size()];
            else
                pasted += marks[random() % marks.size()];
            pasted += gaps[random() % gaps.size()];
        }

        const std::string converted = markup::ConvertToMarkup(pasted, pupil);
        SCOPED_TRACE("pupil " + pupil.forename + ", pasted \"" + pasted + "\", converted \"" + converted + "\"");

        // The words that aren't names or pronouns, in order; the first may have gained a
        // capital.
        std::vector<std::string> expected;
        for (const std::string& word : WordsOf(markup::StraightenQuotes(pasted))) {
            if (!IsPupilWord(word, pupil))
                expected.push_back(word);
        }
        MarkupContext context;
        context.pupil = &pupil;
        std::vector<std::string> kept;
        std::string plain;
        for (size_t at = 0; at < converted.size();) {
            if (converted[at] == '[') {
                const size_t close = converted.find(']', at);
                // Without a closing bracket the search gives npos, and adding one wraps to 0,
                // which would send the loop back to the start for ever. The assertion ends the
                // test instead.
                ASSERT_NE(close, std::string::npos);
                // What the tag reads as, where it stands.
                const std::string before = markup::ExpandText(converted.substr(0, at), context);
                // The text is expanded up to the tag and again through it, so the tag is read with
                // everything before it in place. What the second result has beyond the first is
                // the tag's own reading.
                const std::string through = markup::ExpandText(converted.substr(0, close + 1), context);
                // Taking off the first part is valid only if the earlier text expands the same way
                // both times. It also ensures the second result is long enough for the substr
                // below.
                ASSERT_EQ(through.substr(0, before.size()), before);
                const std::string reads = through.substr(before.size());
                EXPECT_EQ(FormsOf(pupil).count(reads), 1u) << converted.substr(at, close + 1 - at) << " reads \"" << reads << "\"";
                // A space stands in for the tag, so that words on either side of it don't run
                // together.
                plain += ' ';
                at = close + 1;
                continue;
            }
            plain += converted[at++];
        }
        for (const std::string& word : WordsOf(plain)) {
            if (!IsPupilWord(word, pupil))
                kept.push_back(word);
        }
        // Allows for the capital given to the start of a text: "kind and" becomes "Kind and.  ",
        // so the expected "kind" must become "Kind". If the text starts with a tag, no ordinary
        // word was first and nothing is adjusted.
        if (!expected.empty() && !kept.empty() && !converted.empty() && converted[0] != '[' && expected[0] != kept[0]) {
            std::string capital = expected[0];
            if (capital[0] >= 'a' && capital[0] <= 'z')
                capital[0] = char(capital[0] - 'a' + 'A');
            // Searching backwards from position 0 can match only at the start, so the capital is
            // accepted only for a word that opens the converted text, not for one after a bracket
            // or other mark.
            if (capital == kept[0] && converted.rfind(capital, 0) == 0)
                expected[0] = capital;
        }
        EXPECT_EQ(kept, expected);

        // The result is already in its converted form.
        EXPECT_EQ(markup::ConvertToMarkup(converted, pupil), converted);
        if (!converted.empty()) {
            // The empty result is excluded above, because subtracting 2 from a size of 0 would
            // wrap and make substr throw.
            EXPECT_EQ(converted.substr(converted.size() - 2), "  ");
            // Tabs and carriage returns are turned into plain spacing or dropped, while line feeds
            // may remain.
            EXPECT_EQ(converted.find_first_of("\t\r"), std::string::npos);
        }
    }
}

}
