// The e-mail message: encoded header words, Base64 lines, dot-stuffing, addresses, merge
// fields and random identifiers; and whole messages read back by Python's email package, the
// independent reader, with the same subject, addresses, text and attachment bytes.

#include "output/email/email_address.h"
#include "output/email/email_message.h"
#include "output/email/mail_fields.h"
#include "output/email/random_hex.h"

#include "foundation/base64.h"
#include "foundation/json.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

namespace qm::smtp {
namespace {

// The lines of a text cut at CRLF (a last piece without CRLF is kept).
std::vector<std::string> CrlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop ends once start reaches the end of the text, so a text ending in CRLF gives no
    // empty last entry, while an empty line in the middle is kept: "a\r\n\r\nb" gives "a", "",
    // "b". An empty text gives no lines at all.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string Utf8Decoded(const std::string& encodedWords)
{
    // Undoes EncodeHeader for the tests: each "=?UTF-8?B?...?=" decoded, the folding dropped.
    std::string out;
    size_t at = 0;
    // Text outside encoded words is skipped, so plain text decodes to an empty string. The 10
    // below is the length of "=?UTF-8?B?". Base64 has no question mark, so the first "?=" after it
    // closes the word.
    while ((at = encodedWords.find("=?UTF-8?B?", at)) != std::string::npos) {
        size_t end = encodedWords.find("?=", at + 10);
        std::string bytes;
        // The decoded bytes are joined without a separator, because a character or line break of
        // the original must come out exactly as it went in.
        EXPECT_TRUE(Base64Decode(encodedWords.substr(at + 10, end - at - 10), bytes));
        out += bytes;
        at = end + 2;
    }
    return out;
}

TEST(EncodeHeader, PlainTextStaysAndOtherTextBecomesEncodedWords)
{
    // Tab and DEL do not force encoding by themselves; a byte outside ASCII or a line break does.
    EXPECT_EQ(EncodeHeader("Report for Sam"), "Report for Sam");
    EXPECT_EQ(EncodeHeader("Report\tfor Sam"), "Report\tfor Sam");
    EXPECT_EQ(EncodeHeader("DEL \x7F stays"), "DEL \x7F stays");
    EXPECT_EQ(EncodeHeader(""), "");
    EXPECT_EQ(EncodeHeader("Zo\xC3\xAB"), "=?UTF-8?B?Wm/Dqw==?=");
    // A line break is a control byte: the subject can't end its header line.
    std::string broken = EncodeHeader("Hi\r\nBcc: someone@example.org");
    // Both halves matter: the raw break must be gone from the header, yet decoding must give back
    // the full text, so nothing was silently dropped.
    EXPECT_EQ(broken.find("\r\nBcc"), std::string::npos);
    EXPECT_EQ(Utf8Decoded(broken), "Hi\r\nBcc: someone@example.org");
}

TEST(EncodeHeader, LongTextIsCutIntoWordsThatNeverSplitACharacter)
{
    std::string text;
    // These 200 bytes show the cut. A word holds at most 45 bytes, but 45 is odd and would split a
    // character, so each full word takes 44. Four words carry 176 bytes and the fifth the
    // remaining 24.
    for (int i = 0; i < 100; ++i)
        text += "\xC3\xA9"; // é, two bytes
    std::string encoded = EncodeHeader(text);
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        // Words are parted by CRLF and one space, the folding of a long header. The last word has
        // no separator after it, so it is pushed before the loop is left.
        size_t end = encoded.find("\r\n ", start);
        words.push_back(encoded.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 3;
    }
    ASSERT_EQ(words.size(), 5u);
    for (const std::string& word : words) {
        // 45 bytes become 60 Base64 characters, and the 12 characters of "=?UTF-8?B?" and "?="
        // make 72.
        EXPECT_LE(word.size(), 72u) << word;
        std::string bytes = Utf8Decoded(word);
        EXPECT_LE(bytes.size(), 45u);
        // Each character here is two bytes long, so an odd count in a word means that a character
        // was cut in half.
        EXPECT_EQ(bytes.size() % 2, 0u) << "a character was split";
    }
    EXPECT_EQ(Utf8Decoded(encoded), text);

    // Three-byte characters: 15 fit exactly into one word.
    std::string euros;
    // Sixteen characters are 48 bytes, one character more than a word holds: the first word must
    // be filled to 45 and the second carries the last 3 bytes.
    for (int i = 0; i < 16; ++i)
        euros += "\xE2\x82\xAC";
    std::string encodedEuros = EncodeHeader(euros);
    EXPECT_EQ(Utf8Decoded(encodedEuros.substr(0, encodedEuros.find("\r\n "))).size(), 45u);
    EXPECT_EQ(Utf8Decoded(encodedEuros), euros);
}

TEST(EncodeHeader, ARunOfContinuationBytesLongerThanAWordStillMovesOn)
{
    // Not UTF-8: nowhere to cut between characters. Encoding must still end, in words of 45 bytes.
    std::string text(100, '\x80');
    std::string encoded = EncodeHeader(text);
    EXPECT_EQ(Utf8Decoded(encoded), text);
    // 100 bytes are cut as 45, 45 and 10, each word on its own folded line.
    EXPECT_EQ(CrlfLines(encoded).size(), 3u);
}

TEST(QuoteFileName, DropsQuotesBackslashesAndLineBreaks)
{
    EXPECT_EQ(QuoteFileName("page1of2.png"), "\"page1of2.png\"");
    // The unwanted characters are removed, not escaped, so the quoted string can't be closed early
    // by the name itself.
    EXPECT_EQ(QuoteFileName("a\"b\\c\r\nd.pdf"), "\"abcd.pdf\"");
    // A name outside ASCII becomes an encoded word that still stands inside the quotes.
    EXPECT_EQ(QuoteFileName("Zo\xC3\xAB.pdf"), "\"=?UTF-8?B?Wm/Dqy5wZGY=?=\"");
}

TEST(Base64Lines, LinesOf76EachEndingInCrlf)
{
    EXPECT_EQ(Base64Lines(""), "");
    EXPECT_EQ(Base64Lines("a"), "YQ==\r\n");
    // 57 bytes are 19 groups of three, each giving four characters. A line that is exactly full
    // must not be followed by an empty one.
    std::string bytes(57, 'x'); // exactly 76 characters
    EXPECT_EQ(Base64Lines(bytes), Base64Encode(bytes) + "\r\n");
    // 200 bytes give 268 characters: three full lines of 76 and a last one of 40, which is why the
    // length check below leaves out the last line.
    std::string longer(200, '\xFF');
    auto lines = CrlfLines(Base64Lines(longer));
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76u);
    std::string joined;
    for (const auto& line : lines)
        joined += line;
    EXPECT_EQ(joined, Base64Encode(longer));
}

TEST(DotStuff, DoublesLeadingDotsAndEndsWithTheLoneDot)
{
    // The expected texts fix three rules. A CRLF is added before the lone dot only if the text
    // doesn't already end in one. A dot is doubled only at the start of a line, the first line
    // included, so "z." stays. A bare "\n" doesn't count as a line end, so it still gets a CRLF
    // after it.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "", "\r\n.\r\n" },
        { "a\r\n", "a\r\n.\r\n" },
        { "a", "a\r\n.\r\n" },
        { ".\r\n", "..\r\n.\r\n" },
        { "x\r\n.\r\n.y\r\nz.\r\n", "x\r\n..\r\n..y\r\nz.\r\n.\r\n" },
        { ".start", "..start\r\n.\r\n" },
        { "\n", "\n\r\n.\r\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DotStuff(c.in), c.out) << c.in;
}

TEST(Addresses, AddressOfTakesWhatIsInsideTheBrackets)
{
    // Without brackets the whole text counts as the address, with the white space around it
    // trimmed.
    EXPECT_EQ(AddressOf("  sam@example.org \t"), "sam@example.org");
    EXPECT_EQ(AddressOf("Oak School < office@oak.sch.uk >"), "office@oak.sch.uk");
    // A closing bracket before the opening one is no pair, so the text is returned whole.
    EXPECT_EQ(AddressOf("a > b < c"), "a > b < c");
    EXPECT_EQ(AddressOf("<x@y.z>"), "x@y.z");
    // Whatever stands around the brackets is never part of the address sent.
    EXPECT_EQ(AddressOf("sam@example.org\r\nRCPT TO:<x@y.z>"), "x@y.z");
    EXPECT_EQ(qm::Trim(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(qm::Trim(" \t\r\n"), "");
}

TEST(Addresses, SplitAddressesByCommaSemicolonAndLineBreak)
{
    // Empty pieces are dropped and each piece is trimmed, so mixed or doubled separators do no
    // harm.
    EXPECT_EQ(SplitAddresses("a@b.cc; c@d.ee,e@f.gg\nh@i.jj"),
        (std::vector<std::string> { "a@b.cc", "c@d.ee", "e@f.gg", "h@i.jj" }));
    EXPECT_TRUE(SplitAddresses("  , ;; ,\r\n ").empty());
    // A space doesn't separate addresses. Two addresses with only a space between them stay one
    // piece, which IsValidAddress then refuses, so the mistake shows instead of being guessed at.
    auto joined = SplitAddresses("a@b.cc c@d.ee");
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_FALSE(IsValidAddress(joined[0]));
}

TEST(Addresses, IsValidAddress)
{
    struct Case {
        std::string address;
        bool valid;
    } cases[] = {
        { "sam@example.org", true },
        { "Sam Smith <sam@example.org>", true },
        { "\"Smith, Sam\" <sam@example.org>", true },
        { "s@a.b.c", true },
        { "s@.b.c", true },
        { "", false },
        { "@example.org", false },
        { "sam@example", false },
        { "sam@.org", false },
        { "sam@example.", false },
        { "sam@@example.org", false },
        { "sam@ex@ample.org", false },
        { "sam smith@example.org", false },
        { "sam,smith@example.org", false },
        { "sam;smith@example.org", false },
        { "sam<x@example.org", false },
        { "sam\"x@example.org", false },
        // Bytes that would let a stored address end a command or header line.
        { std::string("sam@example.org\r\nRCPT TO:x@evil.example"), false },
        { std::string("<sam@example.org\r\nBcc: x@evil.example>"), false },
        { std::string("sam\n@example.org"), false },
        { std::string("sam@exa\tmple.org"), false },
        { std::string("sam@exam\x01ple.org"), false },
        { std::string("sam@exam\x7Fple.org"), false },
        { std::string("s\xC3\xA4m@example.org"), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidAddress(c.address), c.valid) << c.address;
}

TEST(MailFields, FillMailFields)
{
    // The values stand in the order forename, surname, report, teacher, class, head, as the first
    // case shows.
    qm::MailFields fields { "Sam", "Smith", "Summer 2026", "Mrs Oak", "5B", "Mr Elm" };
    // With an empty surname, [NAME] must not leave a space behind the forename.
    qm::MailFields noSurname { "Sam", "", "R", "T", "C", "H" };
    // Tags match in any letter case. An unknown tag, or one without its closing bracket, stays as
    // typed. In "[[forename]]" the outer brackets are copied and only the inner tag is replaced.
    struct Case {
        const char* text;
        const qm::MailFields* fields;
        const char* filled;
    } cases[] = {
        { "[forename] [surname]: [report], [teacher], [class], [head]", &fields,
            "Sam Smith: Summer 2026, Mrs Oak, 5B, Mr Elm" },
        { "[Forename] [NAME].", &fields, "Sam Sam Smith." },
        { "[NAME].", &noSurname, "Sam." },
        { "[pupil] [forename", &fields, "[pupil] [forename" },
        { "[[forename]]", &fields, "[Sam]" },
        { "[", &fields, "[" },
        { "no tags", &fields, "no tags" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::FillMailFields(c.text, *c.fields), c.filled) << c.text;

    // A value holding a tag is inserted as it is.
    qm::MailFields tricky { "[surname]", "Smith", "", "", "", "" };
    // The text is filled in a single pass. Filling the result again would turn this into "Smith!",
    // and a pupil's data could then pull in other fields.
    EXPECT_EQ(qm::FillMailFields("[forename]!", tricky), "[surname]!");
}

TEST(MailDomain, TheDomainOfTheSender)
{
    EXPECT_EQ(qm::MailDomain("Oak School <office@oak.sch.uk>"), "oak.sch.uk");
    EXPECT_EQ(qm::MailDomain("office@oak.sch.uk"), "oak.sch.uk");
    // Without an @ there is no domain to take; the fallback keeps the right side of a Message-ID
    // from being empty.
    EXPECT_EQ(qm::MailDomain("office"), "localhost");
    EXPECT_EQ(qm::MailDomain(""), "localhost");
}

TEST(DateText, TheDateInUtcWithTheEnglishNames)
{
    EXPECT_EQ(DateText(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    // Day, hour, minute and second are all below ten here, so each must be padded with a zero.
    EXPECT_EQ(DateText(1646557507), "Sun, 06 Mar 2022 09:05:07 +0000");
    // Python's own RFC 2822 date of the same moment.
    auto python = test::RunPython(
        "import email.utils,sys; print(email.utils.formatdate(int(sys.argv[1]), usegmt=True))", { "1798761599" });
    ASSERT_EQ(python.exitCode, 0) << python.output;
    // Python ends this form with "GMT" where DateText writes "+0000", so the zone is swapped
    // before comparing. The cut also drops the line end printed by the script.
    std::string expected = python.output.substr(0, python.output.find(" GMT")) + " +0000";
    EXPECT_EQ(DateText(1798761599), expected);
}

TEST(RandomHex, LowerCaseDigitsTwoPerByte)
{
    EXPECT_EQ(qm::RandomHex(0), "");
    std::string hex = qm::RandomHex(16);
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    // Two draws of 16 random bytes are equal with a chance of 1 in 2^128, so equal values mean the
    // generator repeated itself.
    EXPECT_NE(qm::RandomHex(16), hex);
}

TEST(RandomHex, ThreadsDrawingAtOnceGetDifferentIdentifiers)
{
    // The generator is shared by the process: threads drawing together must neither race (the
    // thread sanitizer build sees it) nor be handed the same numbers.
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // The outer vector gets its full size before any thread starts. Each thread then appends only
    // to its own element, so the test itself adds no race and needs no lock.
    std::vector<std::vector<std::string>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kEach; ++i)
                drawn[t].push_back(qm::RandomHex(12));
        });
    }
    // All threads must have finished before their lists are read.
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> unique;
    for (const auto& list : drawn)
        unique.insert(list.begin(), list.end());
    // A set drops duplicates, so all 2000 identifiers must differ. With 12 bytes each, a chance
    // collision is negligible.
    EXPECT_EQ(unique.size(), size_t(kThreads * kEach));
}

// [SECTION] Whole messages

TEST(BuildMessage, FromHeader)
{
    // A plain display name is always written in quotes, with its own quotes and backslashes
    // removed; one outside ASCII becomes an encoded word without quotes. A blank name before the
    // bracket gives "", whereas an address starting with the bracket gets no name. CR, LF and DEL
    // are dropped from the name but a tab stays. The literal "\xC3\x89" "cole" is in two pieces
    // because the hex escape would otherwise swallow the c.
    struct Case {
        std::string from;
        std::string header;
    } cases[] = {
        { "Oak School <office@oak.sch.uk>", "From: \"Oak School\" <office@oak.sch.uk>" },
        { "\"Oak School\" <office@oak.sch.uk>", "From: \"Oak School\" <office@oak.sch.uk>" },
        { "Oak \"Big\" \\School <office@oak.sch.uk>", "From: \"Oak Big School\" <office@oak.sch.uk>" },
        { "\xC3\x89" "cole <office@oak.sch.uk>", "From: =?UTF-8?B?w4ljb2xl?= <office@oak.sch.uk>" },
        { "<office@oak.sch.uk>", "From: <office@oak.sch.uk>" },
        { "office@oak.sch.uk", "From: office@oak.sch.uk" },
        { "   <office@oak.sch.uk>", "From: \"\" <office@oak.sch.uk>" },
        // Line breaks never reach the header through the From text.
        { "office@oak.sch.uk\r\nBcc: x@evil.example", "From: office@oak.sch.ukBcc: x@evil.example" },
        // Nor into the display name, as control bytes that encoded words would carry.
        { "Oak\r\nBcc: x@evil.example <office@oak.sch.uk>", "From: \"OakBcc: x@evil.example\" <office@oak.sch.uk>" },
        { "Oak\r\n Sch\xC3\xB6ol\x7F\t1 <office@oak.sch.uk>", "From: " + EncodeHeader("Oak Sch\xC3\xB6ol\t1") + " <office@oak.sch.uk>" },
    };
    for (const Case& c : cases) {
        Message message;
        message.from = c.from;
        message.recipients = { "p@example.org" };
        std::string text = BuildMessage(message, "Thu, 01 Jan 1970 00:00:00 +0000", "qm-b", "id@x");
        auto lines = CrlfLines(text);
        // The check must stop the test here, since the second line is read next.
        ASSERT_GE(lines.size(), 2u);
        // Date is the first header, so From is the second line.
        std::string header = lines[1];
        // A line starting with a space continues the header above it. Such lines are joined on
        // again so that the whole header is compared, however it was folded.
        for (size_t i = 2; i < lines.size() && lines[i].rfind(" ", 0) == 0; ++i)
            header += "\r\n" + lines[i];
        EXPECT_EQ(header, c.header) << c.from;
    }
}

TEST(BuildMessage, WithoutAttachmentsTheTextIsTheOnlyPart)
{
    Message message;
    message.from = "office@oak.sch.uk";
    // Only the bare addresses reach the To header; the name "Mum" is dropped.
    message.recipients = { "Mum <mum@example.org>", "dad@example.org" };
    message.subject = "Report";
    // The two line ends differ on purpose: the expected Base64 below has both as CRLF, and an
    // existing CRLF isn't doubled.
    message.body = "Line one\r\nLine two\n";
    // With no attachments there are no parts to divide, so the boundary given here must not appear
    // in the result.
    std::string text = BuildMessage(message, "Sun, 06 Mar 2022 09:05:07 +0000", "qm-unused", "abc@oak.sch.uk");
    EXPECT_EQ(text,
        "Date: Sun, 06 Mar 2022 09:05:07 +0000\r\n"
        "From: office@oak.sch.uk\r\n"
        "To: mum@example.org, dad@example.org\r\n"
        "Subject: Report\r\n"
        "Message-ID: <abc@oak.sch.uk>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
            + Base64Lines("Line one\r\nLine two\r\n"));

    // An empty body encodes to nothing, so the message ends with the empty line that closes the
    // headers.
    message.body.clear();
    text = BuildMessage(message, "d", "b", "i");
    EXPECT_TRUE(text.ends_with("Content-Transfer-Encoding: base64\r\n\r\n")) << text;
}

TEST(BuildMessage, PartsFollowEachOtherWithoutEmptyLines)
{
    Message message;
    message.from = "office@oak.sch.uk";
    message.recipients = { "mum@example.org" };
    message.body = "";
    // The empty content type must come out as application/octet-stream.
    message.attachments = { { "a.bin", "", "xyz" } };
    std::string text = BuildMessage(message, "d", "qm-0123", "i");
    std::string expectedTail = "Content-Type: multipart/mixed; boundary=\"qm-0123\"\r\n"
                               "\r\n"
                               "This is a message in MIME format.\r\n"
                               "--qm-0123\r\n"
                               "Content-Type: text/plain; charset=UTF-8\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n"
                               "--qm-0123\r\n"
                               "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
                               "\r\n"
                               "eHl6\r\n"
                               "--qm-0123--\r\n";
    // After the empty text part the boundary follows the header-closing empty line directly, and
    // after "eHl6", the Base64 of "xyz", there is just one line end. An extra empty line at either
    // place would fail this.
    EXPECT_TRUE(text.ends_with(expectedTail)) << text;
}

// Python's reading of a message: its headers, text and attachments, as JSON.
json::Value ReadWithPython(const std::string& message)
{
    // The default policy gives parsed headers, so addresses and dates come as objects instead of
    // raw text. The message is read as bytes to keep its line ends, and attachments go back as
    // Base64 because JSON can't carry arbitrary bytes. Defects are gathered from every part, so
    // damage that Python quietly tolerates still shows.
    static const char* kScript = R"PY(
import base64, email, json, sys
from email import policy
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
body = message.get_body(preferencelist=('plain',))
out = {
    'subject': str(message['subject']),
    'from_name': message['from'].addresses[0].display_name if message['from'] else '',
    'from_address': message['from'].addresses[0].addr_spec if message['from'] else '',
    'to': [a.addr_spec for a in message['to'].addresses],
    'message_id': str(message['message-id']),
    'date': message['date'].datetime.isoformat() if message['date'] else '',
    'headers': [k.lower() for k in message.keys()],
    'text': body.get_content() if body is not None else None,
    'attachments': [],
    'defects': [str(d) for part in message.walk() for d in part.defects],
}
for part in message.iter_attachments():
    out['attachments'].append({
        'name': part.get_filename(),
        'type': part.get_content_type(),
        'data': base64.b64encode(part.get_payload(decode=True)).decode(),
    })
print(json.dumps(out))
)PY";
    auto result = test::RunPython(kScript, {}, message);
    // EXPECT is used because the ASSERT macros return without a value and can't stand in a
    // function that returns one. After a failure the caller's own checks still run on whatever was
    // parsed.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    json::Value value;
    std::string error;
    EXPECT_TRUE(json::Parse(result.output, value, &error)) << error << "\n" << result.output;
    return value;
}

TEST(BuildMessage, PythonReadsAFromNameTypedWithALineBreakWithoutDefects)
{
    // The From setting pasted with a line break in the school's name, plain and accented.
    struct Case {
        const char* from;
        const char* name;
    } cases[] = {
        { "Oak Primary\r\n School <office@oak.sch.uk>", "Oak Primary School" },
        { "Oak Primary Sch\xC3\xB6ol\r\n <office@oak.sch.uk>", "Oak Primary Sch\xC3\xB6ol" },
    };
    // Taking out the CRLF leaves the one space that followed it, so the first name reads normally.
    // In the second the space is left at the end of the name and must be trimmed away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Message message;
        message.from = c.from;
        message.recipients = { "p@example.org" };
        message.body = "Hello";
        const json::Value read = ReadWithPython(BuildMessage(message, "Thu, 01 Jan 1970 00:00:00 +0000", "qm-b", "id@x"));
        EXPECT_EQ(read.Get("from_name").Text(), c.name);
        EXPECT_EQ(read.Get("from_address").Text(), "office@oak.sch.uk");
        // A name can be read correctly and still be flagged, for instance for control characters,
        // so the defects are checked separately.
        EXPECT_TRUE(read.Get("defects").items.empty()) << json::Value::Dump(read.Get("defects"));
    }
}

TEST(BuildMessage, PythonReadsBackSubjectAddressesTextAndAttachments)
{
    unsigned long long seed = test::TestSeed();
    // The same seed gives the same picture, so a failing run can be repeated with the same bytes.
    std::mt19937_64 random(seed);
    std::string picture(5000, '\0');
    for (char& c : picture)
        c = static_cast<char>(random() & 0xFF);
    // Lines of dots and mixed line ends are what SMTP transfer and text conversion would alter;
    // the attachment must come back unchanged, bare "\n" included.
    std::string pdf = "%PDF-1.4\r\n.\r\n..\n.line\n%%EOF";

    Message message;
    message.from = "Oak Primary Sch\xC3\xB6ol <office@oak.sch.uk>";
    message.recipients = { "Mum <mum@example.org>", "dad@example.org" };
    std::string subject;
    // Each repeat is 9 bytes long, so the subject comes to 278 bytes with the forename filled in
    // and needs several folded encoded words.
    for (int i = 0; i < 30; ++i)
        subject += "R\xC3\xA9sum\xC3\xA9 ";
    subject += "for [forename]";
    message.subject = qm::FillMailFields(subject, { "Zo\xC3\xAB", "Smith", "", "", "", "" });
    message.body = "Dear parents,\n\n.\n.. dots at the start\r\nWith best wishes \xE2\x80\x94 Oak\n";
    // The last attachment has no name, type or data, and must still arrive as a part of its own.
    message.attachments = {
        { "page1of2.png", "image/png", picture },
        { "Zo\xC3\xAB Smith - Summer.pdf", "application/pdf", pdf },
        { "", "", "" },
    };
    std::string id = qm::RandomHex(16) + "@" + qm::MailDomain(message.from);
    // Base64 has no hyphen, so no line of an encoded body can be mistaken for this boundary.
    std::string boundary = "qm-" + qm::RandomHex(12);
    std::string text = BuildMessage(message, DateText(1798761599), boundary, id);
    for (const std::string& line : CrlfLines(text))
        EXPECT_LE(line.size(), 998u);

    // What the server keeps once the dot-stuffing of DATA is undone is the message itself.
    std::string stuffed = DotStuff(text);
    ASSERT_TRUE(stuffed.ends_with("\r\n.\r\n"));
    std::string unstuffed;
    // Cutting three bytes removes the closing dot and its CRLF but keeps the CRLF before them. One
    // leading dot is then taken off each line that has one, as a receiving server does.
    for (const std::string& line : CrlfLines(stuffed.substr(0, stuffed.size() - 3)))
        unstuffed += (line.rfind(".", 0) == 0 ? line.substr(1) : line) + "\r\n";
    EXPECT_EQ(unstuffed, text);

    json::Value read = ReadWithPython(unstuffed);
    EXPECT_EQ(read.Get("subject").Text(), message.subject);
    EXPECT_EQ(read.Get("from_name").Text(), "Oak Primary Sch\xC3\xB6ol");
    EXPECT_EQ(read.Get("from_address").Text(), "office@oak.sch.uk");
    ASSERT_EQ(read.Get("to").items.size(), 2u);
    EXPECT_EQ(read.Get("to").items[0].Text(), "mum@example.org");
    EXPECT_EQ(read.Get("to").items[1].Text(), "dad@example.org");
    // BuildMessage puts the angle brackets around the identifier; the caller passes it without
    // them.
    EXPECT_EQ(read.Get("message_id").Text(), "<" + id + ">");
    EXPECT_EQ(read.Get("date").Text(), "2026-12-31T23:59:59+00:00");
    // The text part carries CRLF line ends inside its Base64, as mail text does.
    EXPECT_EQ(read.Get("text").Text(), "Dear parents,\r\n\r\n.\r\n.. dots at the start\r\nWith best wishes \xE2\x80\x94 Oak\r\n");
    EXPECT_TRUE(read.Get("defects").items.empty()) << json::Value::Dump(read.Get("defects"));

    const auto& attachments = read.Get("attachments").items;
    // The count must hold before the entries are indexed, so a missing part stops the test here.
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[0].Get("name").Text(), "page1of2.png");
    EXPECT_EQ(attachments[0].Get("type").Text(), "image/png");
    EXPECT_EQ(attachments[0].Get("data").Text(), Base64Encode(picture));
    EXPECT_EQ(attachments[1].Get("name").Text(), "Zo\xC3\xAB Smith - Summer.pdf");
    EXPECT_EQ(attachments[1].Get("type").Text(), "application/pdf");
    EXPECT_EQ(attachments[1].Get("data").Text(), Base64Encode(pdf));
    // An empty type falls back to application/octet-stream here too, and empty data decodes to no
    // bytes.
    EXPECT_EQ(attachments[2].Get("type").Text(), "application/octet-stream");
    EXPECT_EQ(attachments[2].Get("data").Text(), "");
}

TEST(BuildMessage, LineBreaksInStoredAddressesAddNoHeaders)
{
    Message message;
    // Every text that reaches a header carries a break in this test: sender, recipient, subject,
    // date and identifier. In the first recipient it stands inside the brackets, where taking the
    // address alone doesn't remove it.
    message.from = "office@oak.sch.uk\r\nBcc: spy@evil.example";
    message.recipients = { "<mum@example.org\r\nX-Injected: yes>", "dad@example.org" };
    message.subject = "Report\r\nX-Subject-Injected: yes";
    message.body = "Hello";
    std::string text = BuildMessage(message, "Sun, 06 Mar 2022 09:05:07 +0000\r\nX-Date: 1", "qm-b", "id@x\r\nX-Id: 1");
    json::Value read = ReadWithPython(text);
    // The parsed header names are checked, not the raw text, because the words may remain within a
    // header's value as long as they don't start a header. The script gives the names in lower
    // case, hence "bcc" and "x-".
    for (const json::Value& header : read.Get("headers").items) {
        EXPECT_TRUE(header.Text() != "bcc" && header.Text().rfind("x-", 0) != 0) << header.Text();
    }
    // An injected empty line would end the headers early and push the rest into the body, so the
    // text must still be exactly what was given.
    EXPECT_EQ(read.Get("text").Text(), "Hello");
}

}
}
