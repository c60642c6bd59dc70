// Tutorial runs: the ".run" text read and written, key chords, file names from titles, the
// built-in runs and the list of runs. What is written is checked by Python's json module too.

#include "support/run_tool.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_run.h"

#include "foundation/files.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Reads a text that has to parse. The check is an EXPECT, which lets a function return a value, so
// after a failure the caller still gets whatever the parser left in the run. Tests that index into
// the events therefore assert their number first.
TutorialRun Parsed(const std::string& text)
{
    TutorialRun run;
    std::string error;
    EXPECT_TRUE(ParseTutorialRun(text, run, error)) << text << "\n" << error;
    return run;
}

// The counterpart for text that must be refused: it hands back only the message, so these tests
// say nothing about what a refused parse leaves in the run.
std::string Refused(const std::string& text)
{
    TutorialRun run;
    std::string error;
    EXPECT_FALSE(ParseTutorialRun(text, run, error)) << text;
    return error;
}

}

TEST(TutorialRunText, HeaderFields)
{
    // Speed is held between 0.5 and 2: 3 reads as 2 and the text "0.1" as 0.5. Text that is no
    // number counts as 0 and so ends at 0.5 too, while null counts as missing and gives the
    // default of 1. The last row shows that member names match in any case, that a number serves
    // as a title, and that CRLF line ends are accepted.
    const struct {
        const char* text;
        const char* title;
        const char* camera;
        double speed;
    } cases[] = {
        { R"({"title":"T","speed":3})" "\n" R"({"wait":1})", "T", "auto", 2 },
        { R"({"title":"T","speed":"0.1"})" "\n" R"({"wait":1})", "T", "auto", 0.5 },
        { R"({"title":"T","speed":null})" "\n" R"({"wait":1})", "T", "auto", 1 },
        { R"({"title":"T","speed":"fast"})" "\n" R"({"wait":1})", "T", "auto", 0.5 }, // no number: 0
        { R"({"title":"T","speed":1.5,"camera":"wide"})", "T", "wide", 1.5 },
        // A header after the events still counts; a second one without "camera" keeps it.
        { R"({"wait":1})" "\n" R"({"title":"A","camera":"follow"})" "\n" R"({"title":"B"})", "B", "follow", 1 },
        { R"({"Title":7})" "\r\n" R"({"wait":1})" "\r\n", "7", "auto", 1 },
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // A header alone is refused as nothing to play, so a row without an event gets a wait
        // added. It carries no header members and can't change the fields compared below.
        if (text.find("\"wait\"") == std::string::npos)
            text += "\n{\"wait\":1}";
        const TutorialRun run = Parsed(text);
        EXPECT_EQ(run.title, c.title) << c.text;
        EXPECT_EQ(run.camera, c.camera) << c.text;
        EXPECT_DOUBLE_EQ(run.speed, c.speed) << c.text;
    }
    const TutorialRun run = Parsed(R"({"title":"Tour","level":"beginner","description":"D","voice":"v1"})" "\n" R"({"wait":1})");
    EXPECT_EQ(run.level, "beginner");
    EXPECT_EQ(run.description, "D");
    EXPECT_EQ(run.voice, "v1");
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].line, 2);
}

TEST(TutorialRunText, EventsByMemberOrder)
{
    const std::string text = "// a comment\n"
                             "# another\n"
                             "\n"
                             R"({"caption":"Hello","click":"Pupils/Next"})" "\n"
                             R"({"Click":"Pupils/Next","button":"Right","double":"true","t":"2.5","dur":0.3,"pause":1})" "\n"
                             R"({"click":"x","double":1})" "\n"
                             R"({"highlight":["a","","b"],"text":"note"})" "\n"
                             R"({"highlight":"one"})" "\n"
                             R"({"highlight":""})" "\n"
                             R"({"highlight":null})" "\n"
                             R"({"highlight":{"b":1}})" "\n"
                             R"({"drag":{"from":"A/x","to":"B/y"},"button":"MIDDLE"})" "\n"
                             R"({"type":"","text":"typed"})" "\n"
                             R"({"key":"ctrl+z"})" "\n"
                             R"({"run":"pupil.select","args":{"pupil":"1","b":2}})" "\n"
                             R"({"check":"info.pupil","contains":"Ann","args":"no object"})" "\n"
                             R"({"camera":"panel:Pupils"})" "\n"
                             R"({"wait":"x"})" "\n"
                             R"({"chapter":"Two","wait":3})";
    const TutorialRun run = Parsed(text);
    // This stops the test if the number is wrong, as the checks below index up to e[15].
    ASSERT_EQ(run.events.size(), 16u);
    const auto& e = run.events;
    EXPECT_EQ(e[0].kind, TutorialEvent::kCaption);
    EXPECT_EQ(e[0].text, "Hello");
    // The losing "click" member is dropped altogether; its value doesn't reach the target.
    EXPECT_EQ(e[0].target, "");
    EXPECT_EQ(e[0].line, 4);
    // Time and duration use -1 for missing because 0 is a value a run may give. A missing pause or
    // wait is simply 0.
    EXPECT_EQ(e[0].time, -1);
    EXPECT_EQ(e[0].duration, -1);
    EXPECT_EQ(e[1].kind, TutorialEvent::kClick);
    // Button names are put in lower case when read, so later comparisons need only one spelling.
    EXPECT_EQ(e[1].button, "right");
    EXPECT_TRUE(e[1].doubleClick);
    EXPECT_DOUBLE_EQ(e[1].time, 2.5);
    EXPECT_DOUBLE_EQ(e[1].duration, 0.3);
    EXPECT_DOUBLE_EQ(e[1].pause, 1);
    EXPECT_FALSE(e[2].doubleClick); // only the text "true" is true
    EXPECT_EQ(e[2].button, "left");
    // An empty name inside a list is kept in its place, unlike the lone empty text further down,
    // which gives no targets at all.
    EXPECT_EQ(e[3].targets, (std::vector<std::string> { "a", "", "b" }));
    EXPECT_EQ(e[3].text, "note");
    EXPECT_EQ(e[4].targets, (std::vector<std::string> { "one" }));
    EXPECT_TRUE(e[5].targets.empty());
    EXPECT_TRUE(e[6].targets.empty());
    // An object isn't refused as a highlight: its compact JSON text becomes the one target.
    EXPECT_EQ(e[7].targets, (std::vector<std::string> { "{\"b\":1}" }));
    EXPECT_EQ(e[8].kind, TutorialEvent::kDrag);
    // A drag keeps its "from" in the same field as a click's control, and only its "to" has a
    // field of its own.
    EXPECT_EQ(e[8].target, "A/x");
    EXPECT_EQ(e[8].to, "B/y");
    EXPECT_EQ(e[8].button, "middle");
    EXPECT_EQ(e[9].kind, TutorialEvent::kType); // an empty target: whatever has the keyboard
    EXPECT_EQ(e[9].text, "typed");
    // The chord is checked while reading but stored as it was written, not in the spelling
    // ParseKeyChord gives its parts.
    EXPECT_EQ(e[10].chord, "ctrl+z");
    // Argument values are all kept as text, so the number 2 becomes "2", and the map puts them in
    // name order whatever order the line had.
    EXPECT_EQ(e[11].settings, (std::map<std::string, std::string> { { "b", "2" }, { "pupil", "1" } }));
    EXPECT_EQ(e[12].contains, "Ann");
    // Arguments that aren't an object are ignored and don't make the line an error.
    EXPECT_TRUE(e[12].settings.empty());
    EXPECT_EQ(e[13].text, "panel:Pupils");
    EXPECT_EQ(e[14].kind, TutorialEvent::kWait);
    EXPECT_EQ(e[14].wait, 0);
    EXPECT_EQ(e[15].kind, TutorialEvent::kChapter);
}

TEST(TutorialRunText, NumbersJsonCantWriteReadAsMissing)
{
    // Written back, an infinite wait would be a null, which reads as no wait: such numbers count
    // as missing from the start, so what is read is what is written.
    const TutorialRun run = Parsed("{\"title\":\"T\",\"speed\":\"1e999\"}\n{\"wait\":\"1e999\",\"t\":\"inf\",\"pause\":\"nan\",\"dur\":\"-1e999\"}");
    // An infinite speed isn't brought down to the upper limit of 2; it is treated as missing and
    // gets the default.
    EXPECT_EQ(run.speed, 1);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].wait, 0);
    EXPECT_EQ(run.events[0].time, -1);
    EXPECT_EQ(run.events[0].pause, 0);
    EXPECT_EQ(run.events[0].duration, -1);
    // Values equal to their defaults are left out: speed 1, time -1, pause 0 and duration -1. The
    // wait stays even at 0, because that member is what makes the line an event.
    EXPECT_EQ(WriteTutorialRun(run), "{\"title\":\"T\"}\n{\"wait\":0}\n");
}

TEST(TutorialRunText, RefusalsSayTheLine)
{
    const struct {
        const char* text;
        const char* error; // the whole message, or its start when it ends in "..."
    } cases[] = {
        { "// first\n{\"click\":\"\"}", "line 2: which control?" },
        { "{\"point\":\"\"}", "line 1: which control?" },
        { "{\"drag\":{\"to\":\"B/y\"}}", "line 1: which control?" },
        { "{\"wait\":1}\n[1,2]", "line 2: not a JSON object" },
        { "{\"wait\":1}\n\n{\"hover\":\"x\"}", "line 3: not an event this program knows (caption, click, type, key, run, check...)" },
        { "{\"key\":\"Z+Ctrl\"}", "line 1: the key \"Z+Ctrl\" isn't known" },
        { "{\"camera\":\"Panel:Pupils\"}",
            "line 1: the camera shot \"Panel:Pupils\" isn't known (wide, panel:..., control:..., follow, auto, off)" },
        { "{\"title\":\"Only a header\"}", "There's nothing in it to play." },
        { "", "There's nothing in it to play." },
        { "{\"wait\":1}\n{\"wait\":", "line 2: ..." },
    };
    for (const auto& c : cases) {
        const std::string error = Refused(c.text);
        const std::string wanted = c.error;
        if (wanted.size() > 3 && wanted.substr(wanted.size() - 3) == "...")
            EXPECT_EQ(error.substr(0, wanted.size() - 3), wanted.substr(0, wanted.size() - 3)) << c.text << ": " << error;
        else
            EXPECT_EQ(error, wanted) << c.text;
    }
    // The same header that was refused above is accepted once a single event follows it.
    EXPECT_EQ(Parsed("{\"title\":\"Only a header\"}\n{\"wait\":1}").events.size(), 1u);
}

TEST(TutorialKeyChord, Chords)
{
    // Modifiers come first and exactly one key comes last. Case and blanks around the parts don't
    // matter, and the key comes out in one fixed spelling: "return" as "Enter", "z" as "Z". In
    // "Ctrl++" the second plus is the key itself, while "Ctrl+" has no key. Rows that must fail
    // give only the first two members, which leaves their key pointer null.
    const struct {
        const char* text;
        bool ok;
        bool ctrl, shift, alt;
        const char* key;
    } cases[] = {
        { "ctrl+z", true, true, false, false, "Z" },
        { "return", true, false, false, false, "Enter" },
        { "F12", true, false, false, false, "F12" },
        { "f5", true, false, false, false, "F5" },
        { "F13", false },
        { "F0", false },
        { "Ctrl+Alt+Del", true, true, false, true, "Delete" },
        { "Shift+;", true, false, true, false, ";" },
        { "Control+Shift+Z", true, true, true, false, "Z" },
        { "Ctrl++", true, true, false, false, "+" },
        { "+", true, false, false, false, "+" },
        { "  ctrl + end ", true, true, false, false, "End" },
        { "esc", true, false, false, false, "Escape" },
        { "pagedown", true, false, false, false, "PageDown" },
        { "7", true, false, false, false, "7" },
        { "`", true, false, false, false, "`" },
        { "Z+Ctrl", false },
        { "Ctrl+", false },
        { "Ctrl", false },
        { "", false },
        { "Ctrl+A+B", false },
        { "Ctrl+Fn", false },
        { "+A", false }, // the empty part before the "+" is no key
        { "é", false },
    };
    for (const auto& c : cases) {
        KeyChord chord;
        // A leftover value shows whether a successful parse really replaces the key.
        chord.key = "old";
        const bool ok = ParseKeyChord(c.text, chord);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Refused rows have no expected parts, and their null key must not be compared as text. A
        // row that failed unexpectedly has already been reported above.
        if (!c.ok || !ok)
            continue;
        EXPECT_EQ(chord.ctrl, c.ctrl) << c.text;
        EXPECT_EQ(chord.shift, c.shift) << c.text;
        EXPECT_EQ(chord.alt, c.alt) << c.text;
        EXPECT_EQ(chord.key, c.key) << c.text;
    }
}

TEST(TutorialRunText, WritesCompactLines)
{
    TutorialRun run;
    run.title = "Tour";
    run.level = "beginner";
    run.description = "D";
    TutorialEvent at;
    at.kind = TutorialEvent::kCaption;
    at.text = "Hi";
    at.time = 2.5;
    run.events.push_back(at);
    // The time comes before the member that names the kind. Camera, voice and speed still have
    // their defaults here, so the header leaves them out.
    EXPECT_EQ(WriteTutorialRun(run), "{\"title\":\"Tour\",\"level\":\"beginner\",\"description\":\"D\"}\n"
                                     "{\"t\":2.5,\"caption\":\"Hi\"}\n");

    // A click written "Right" reads "right" and is written back with its button; args in name order.
    const TutorialRun read = Parsed("{\"click\":\"A/b\",\"button\":\"Right\"}\n{\"run\":\"x\",\"args\":{\"z\":\"1\",\"a\":2}}");
    // The number 2 was turned into text when read, so it is written back in quotes.
    EXPECT_EQ(WriteTutorialRun(read), "{\"click\":\"A/b\",\"button\":\"right\"}\n{\"run\":\"x\",\"args\":{\"a\":\"2\",\"z\":\"1\"}}\n");

    // Kind none writes nothing; a drag's button is read but not written.
    TutorialRun other;
    TutorialEvent none;
    none.kind = TutorialEvent::kNone;
    other.events.push_back(none);
    TutorialEvent drag;
    drag.kind = TutorialEvent::kDrag;
    drag.target = "A/x";
    drag.to = "B/y";
    drag.button = "right";
    other.events.push_back(drag);
    EXPECT_EQ(WriteTutorialRun(other), "{\"drag\":{\"from\":\"A/x\",\"to\":\"B/y\"}}\n");
}

// On a line of its own "camera" is also an event, so a header without a title still has to be
// written in a form that reads back as a header. The test compares the values after reading and
// leaves that form open.
TEST(TutorialRunText, AnUntitledRunKeepsItsVoiceCameraAndSpeed)
{
    TutorialRun run;
    run.camera = "wide";
    run.voice = "kokoro:1";
    run.speed = 1.25;
    TutorialEvent wait;
    // The event keeps its defaults and must still write a line; with none, the text would hold
    // nothing to play and Parsed would report a failure.
    run.events.push_back(wait);
    const TutorialRun back = Parsed(WriteTutorialRun(run));
    EXPECT_EQ(back.title, "");
    EXPECT_EQ(back.camera, "wide");
    EXPECT_EQ(back.voice, "kokoro:1");
    EXPECT_DOUBLE_EQ(back.speed, 1.25);
    // With nothing in the header to keep, none is written.
    EXPECT_EQ(WriteTutorialRun(Parsed("{\"wait\":1}")), "{\"wait\":1}\n");
}

TEST(TutorialRunText, EveryLineWrittenReadsBackAndIsJsonForPython)
{
    // Every kind with every member it writes, and texts that need escaping.
    const std::string text = R"({"title":"Quote \" and \\ and é","level":"l","description":"d","camera":"control:Pupils/Next","voice":"v","speed":0.75})" "\n"
                             R"({"chapter":"C\nD"})" "\n"
                             R"({"caption":"tab\there","pause":0.5})" "\n"
                             R"({"highlight":["A/b","C/d"],"text":"n"})" "\n"
                             R"({"highlight":[]})" "\n"
                             R"({"t":0,"point":"A/b","dur":0})" "\n"
                             R"({"click":"A/b","button":"middle","double":true})" "\n"
                             R"({"drag":{"from":"A/b","to":"C/d"}})" "\n"
                             R"({"type":"Report/section:English","text":" He reads every evening."})" "\n"
                             R"({"key":"Ctrl+End"})" "\n"
                             R"({"run":"pupil.select","args":{"pupil":"1"}})" "\n"
                             R"({"check":"info.pupil","args":{"a":"b"},"contains":"Ann"})" "\n"
                             R"({"wait":0.8})" "\n"
                             R"({"camera":"off"})" "\n";
    const TutorialRun run = Parsed(text);
    const std::string written = WriteTutorialRun(run);
    // This holds only because the text above is already in the writer's own form: its member
    // order, no blanks between members, "é" unescaped, and an empty highlight as []. The "t" and
    // "dur" of 0 must survive, since only -1 means missing. A change to the order in which members
    // are written has to be made in the text too.
    EXPECT_EQ(written, text);
    const TutorialRun again = Parsed(written);
    EXPECT_EQ(WriteTutorialRun(again), written);

    // Despite the name, each entry is a whole run of many lines. Every run ends with a line break,
    // so they can be joined below without anything between them.
    std::vector<std::string> lines;
    // The built-in texts go through the reader and the writer first, so Python judges what
    // WriteTutorialRun produces and not the texts as they are stored.
    for (const auto& row : BuiltinTutorialRuns())
        lines.push_back(WriteTutorialRun(Parsed(row.text)));
    lines.push_back(written);
    test::TempHome home;
    const std::filesystem::path file = home.Root() / "runs.txt";
    std::string all;
    for (const std::string& part : lines)
        all += part;
    ASSERT_TRUE(WriteFileAtomic(file, all));
    // Each line is one compact JSON object: Python reads it and writes it again the same.
    const test::ToolResult result = test::RunPython(
        "import json,sys\n"
        "n=0\n"
        "for line in open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]:\n"
        "    v=json.loads(line)\n"
        "    assert isinstance(v,dict), line\n"
        "    again=json.dumps(v,ensure_ascii=False,separators=(',',':'))\n"
        "    assert json.loads(again)==v, line\n"
        "    n+=1\n"
        "print(n)\n",
        { file.string() });
    // On a failure the output holds Python's error and not a number, and std::stoi would throw on
    // it, so the test stops here.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The built-in runs have 244 events and 9 headers, and the text above adds 14 lines, 267 in
    // all. The lower bound catches a file that came out empty or cut short, yet lets the runs
    // change a little.
    EXPECT_GT(std::stoi(result.output), 200);
}

TEST(TutorialFileName, FromTitles)
{
    // Characters that Windows forbids in file names, and control characters such as a tab, each
    // become "-". Dots and blanks at the end are dropped, as Windows doesn't keep them, but a
    // leading blank stays. So "Part 1: banks..." becomes "Part 1- banks", and "..." has nothing
    // left and falls back to "Tutorial".
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        { "...", "Tutorial" },
        { "", "Tutorial" },
        { "Part 1: banks...", "Part 1- banks" },
        { "a/b\\c*d?e\"f<g>h|i", "a-b-c-d-e-f-g-h-i" },
        { "tab\there", "tab-here" },
        { "Café . . ", "Café" },
        { " lead", " lead" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TutorialFileName(c.title), c.name) << c.title;
}

TEST(TutorialBuiltins, TheNineRunsAsTheTableGivesThem)
{
    // The order counts: rows are compared by position, the list of names follows it, and the
    // checks at the end take "tour" and "start" as rows 0 and 1. Adding or removing an event in a
    // built-in run means changing its number here.
    const struct {
        const char* id;
        const char* title;
        const char* level;
        size_t events;
        const char* description;
    } table[] = {
        { "tour", "A tour of the window", "beginner", 33, "The pupils, the page, writing, undo and the toolbar." },
        { "start", "Signing in and choosing a class", "beginner", 45,
            "Signing in, the report you're writing, your class, and finding a pupil." },
        { "banks", "Writing a report with statement banks", "beginner", 30,
            "The banks, adding a statement, searching, and favourites." },
        { "markup", "Names and pronouns", "beginner", 25,
            "How names and pronouns are kept, so the same words suit any pupil." },
        { "batchscribe", "BatchScribe", "intermediate", 26, "Writing one section for several pupils at once." },
        { "progress", "Finishing sections and checking progress", "beginner", 23,
            "Marking sections finished, the progress bar, and the Manager." },
        { "printing", "Printing and PDFs", "beginner", 23, "Previewing reports, printing them, and saving PDFs." },
        { "layouts", "The layout designer", "administrator", 18, "Where reports' layouts come from, and who designs them." },
        { "admin", "Setting up a school", "administrator", 21,
            "What the school's administrator sets up: the school, report sets, classes, teachers, pupils and subjects." },
    };
    const auto& rows = BuiltinTutorialRuns();
    // The loop uses one index for both lists, so a difference in length has to end the test before
    // it starts.
    ASSERT_EQ(rows.size(), std::size(table));
    EXPECT_EQ(&rows, &BuiltinTutorialRuns()); // made once
    EXPECT_EQ(BuiltinTutorialNames(), "tour, start, banks, markup, batchscribe, progress, printing, layouts, admin");
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto& want = table[i];
        // Adds the run's id to each failure in this pass, as most of the checks below don't name
        // the run themselves.
        SCOPED_TRACE(want.id);
        EXPECT_EQ(row.id, want.id);
        EXPECT_EQ(row.title, want.title);
        const TutorialRun run = Parsed(row.text);
        EXPECT_EQ(run.title, want.title);
        EXPECT_EQ(run.level, want.level);
        EXPECT_EQ(run.description, want.description);
        // Guards front(), back() and events[1] below. A wrong number ends the whole test, so the
        // runs after this one aren't checked.
        ASSERT_EQ(run.events.size(), want.events);
        // The header is the first line, then one event a line.
        EXPECT_EQ(row.text.substr(0, 10), "{\"title\":\"");
        EXPECT_EQ(run.events.front().line, 2);
        EXPECT_EQ(run.events.back().line, int(want.events) + 1);

        // How it begins.
        const TutorialEvent& first = run.events.front();
        const std::string id = want.id;
        if (id == "start") {
            EXPECT_EQ(first.kind, TutorialEvent::kRun);
            EXPECT_EQ(first.command, "account.sign_out");
            EXPECT_EQ(run.events[1].kind, TutorialEvent::kWait);
            EXPECT_DOUBLE_EQ(run.events[1].wait, 1.5);
        } else if (id != "admin") {
            EXPECT_EQ(first.kind, TutorialEvent::kRun);
            EXPECT_EQ(first.command, "pupil.select");
            // "banks" and "progress" begin with pupil 2 and the others with pupil 1. "admin" is
            // left out, and its first event isn't checked.
            const bool second = id == "banks" || id == "progress";
            EXPECT_EQ(first.settings, (std::map<std::string, std::string> { { "pupil", second ? "2" : "1" } }));
        }
        if (id == "progress") {
            // The second event of this run calls section.finish with "finished" as "false", so it
            // asks for section 1 to be unfinished.
            EXPECT_EQ(run.events[1].command, "section.finish");
            EXPECT_EQ(run.events[1].settings,
                (std::map<std::string, std::string> { { "finished", "false" }, { "section", "1" } }));
        }
        // Two to four chapters, and a closing caption.
        int chapters = 0;
        for (const TutorialEvent& event : run.events) {
            chapters += event.kind == TutorialEvent::kChapter;
            EXPECT_NE(event.kind, TutorialEvent::kDrag);
            EXPECT_NE(event.kind, TutorialEvent::kCamera);
            // These compare values after reading, where a member written with its default, such as
            // "pause":0 or "button":"left", looks the same as a missing one. The search through
            // the raw text below catches that case.
            EXPECT_EQ(event.time, -1);
            EXPECT_EQ(event.pause, 0);
            EXPECT_EQ(event.duration, -1);
            EXPECT_EQ(event.button, "left");
        }
        EXPECT_GE(chapters, 2);
        EXPECT_LE(chapters, 4);
        EXPECT_EQ(run.events.back().kind, TutorialEvent::kCaption);
        // No "t", "pause", "dur", "drag", "camera" or "button" members in the text.
        for (const char* member : { "\"t\":", "\"pause\":", "\"dur\":", "\"drag\":", "\"camera\":", "\"button\":" })
            EXPECT_EQ(row.text.find(member), std::string::npos) << member;
    }
    // "tour" checks its first click against the first pupil's first name.
    const TutorialRun tour = Parsed(rows[0].text);
    // Stays false if the run has no info.pupil check. With several, the last one decides, because
    // the value is assigned afresh each time.
    bool checked = false;
    for (const TutorialEvent& event : tour.events)
        if (event.kind == TutorialEvent::kCheck && event.command == "info.pupil")
            checked = !event.contains.empty();
    EXPECT_TRUE(checked);
    // "start" signs in by clicking a teacher, typing a password and clicking Login.
    const TutorialRun start = Parsed(rows[1].text);
    // The set drops order and repeats, so the test fixes that Login is clicked but not when or how
    // often.
    std::set<std::string> clicked;
    for (const TutorialEvent& event : start.events)
        if (event.kind == TutorialEvent::kClick)
            clicked.insert(event.target);
    EXPECT_TRUE(clicked.count("signin/Login"));
}

TEST(TutorialRunList, BuiltinsThenTheTutorialsFolder)
{
    test::TempHome home;
    // Set before the first listing, so that the list looks in this test's empty folder and not in
    // the user's own tutorials.
    platform::SetDataFolderOverride(home.Root() / "data");
    std::vector<TutorialListEntry> entries = ListTutorialRuns();
    ASSERT_EQ(entries.size(), BuiltinTutorialRuns().size()); // no folder yet: nothing more
    EXPECT_EQ(entries[0].title, "A tour of the window");
    // A built-in entry carries its text and no path. An entry from the folder is the other way
    // round, as checked below, which is how the two kinds can be told apart.
    EXPECT_FALSE(entries[0].text.empty());
    EXPECT_TRUE(entries[0].path.empty());

    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
    // Creates the tutorials folder for the files below, and in it a folder whose name ends in
    // ".run", which must not be listed as a run.
    std::filesystem::create_directories(folder / "sub.run");
    ASSERT_TRUE(WriteFileAtomic(folder / "My tour.run", "{\"wait\":1}\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "notes.txt", "x"));
    ASSERT_TRUE(WriteFileAtomic(folder / "Zoë.run", "{\"wait\":1}\n"));
    entries = ListTutorialRuns();
    // Only the two ".run" files are added; "notes.txt" and the folder "sub.run" are passed over.
    ASSERT_EQ(entries.size(), BuiltinTutorialRuns().size() + 2);
    // Sets are used because the order of the files within the list isn't part of what is tested,
    // only that they come after the built-in runs.
    std::set<std::string> titles, paths;
    for (size_t i = BuiltinTutorialRuns().size(); i < entries.size(); ++i) {
        titles.insert(entries[i].title);
        paths.insert(entries[i].path);
        EXPECT_TRUE(entries[i].text.empty());
    }
    // Neither file has a header, so the titles are the file names without ".run".
    EXPECT_EQ(titles, (std::set<std::string> { "My tour", "Zoë" }));
    EXPECT_TRUE(paths.count((folder / "My tour.run").string()));
    // The override outlasts the test's own variables, so it is cleared to keep later tests in the
    // same process from using this folder.
    platform::SetDataFolderOverride({});
}
