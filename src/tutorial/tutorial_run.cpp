/*
 * Reads a tutorial run from text and writes one back, and also parses key chords, lists the runs
 * on offer and makes file names from titles. Reading takes one line at a time: JSON is parsed, a
 * line with a title fills the header, and any other line becomes an event through ReadEvent. The
 * first bad line ends the reading with its number in the message. Writing leaves out many values
 * that equal a new run's or event's defaults, so defaults changed in the header must be matched in
 * both directions here.
 */
#include "tutorial/tutorial_run.h"

#include "foundation/json.h"
#include "foundation/text.h"
#include "platform/folders.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace qm {

namespace {

// The members that name an event, in the order that chooses the kind of a line with several.
struct KindMember {
    const char* member;
    TutorialEvent::Kind kind;
};
// A line with both "click" and "wait" is read as a click and its wait is not looked at, so moving
// rows changes what such lines mean. ReadEvent finds kinds only through this table: a new kind
// needs a row here as well as its cases in the two switches.
constexpr KindMember kKindMembers[] = {
    { "chapter", TutorialEvent::kChapter }, { "caption", TutorialEvent::kCaption },
    { "highlight", TutorialEvent::kHighlight }, { "point", TutorialEvent::kPoint },
    { "click", TutorialEvent::kClick }, { "drag", TutorialEvent::kDrag }, { "type", TutorialEvent::kType },
    { "key", TutorialEvent::kKey }, { "run", TutorialEvent::kRun }, { "check", TutorialEvent::kCheck },
    { "camera", TutorialEvent::kCamera }, { "wait", TutorialEvent::kWait },
};

// A number member as atof reads its text; `fallback` when it is missing or null, and also when
// it is no finite number ("1e999", "nan"), which JSON couldn't write back.
double Number(const json::Value& line, std::string_view key, double fallback)
{
    const double number = line.NumberOr(key, fallback);
    return std::isfinite(number) ? number : fallback;
}

// Exact, case-sensitive names, or one of two prefixes; what follows the prefix isn't checked, so
// "panel:" alone passes. A shot shorter than the prefix is no problem, since substr then gives
// just what is there.
bool KnownCameraShot(std::string_view shot)
{
    return shot == "wide" || shot == "follow" || shot == "auto" || shot == "off" || shot.substr(0, 6) == "panel:"
        || shot.substr(0, 8) == "control:";
}

std::string LineError(int number, std::string_view reason)
{
    return "line " + std::to_string(number) + std::string(reason);
}

// Anything but an object under "args" gives no settings rather than an error. Values are kept as
// text, so Args later writes them as JSON strings whatever type they were read as.
std::map<std::string, std::string> Settings(const json::Value& line)
{
    std::map<std::string, std::string> settings;
    const json::Value& args = line.Get("args");
    if (args.kind != json::KindObject)
        return settings;
    for (size_t i = 0; i < args.keys.size(); ++i)
        settings[args.keys[i]] = args.values[i].Text();
    return settings;
}

// Fills the event from its line; an empty reason when it is good.
std::string ReadEvent(const json::Value& line, TutorialEvent& event)
{
    const KindMember* found = nullptr;
    for (const KindMember& member : kKindMembers)
        if (line.Has(member.member)) {
            found = &member;
            break;
        }
    if (!found)
        return ": not an event this program knows (caption, click, type, key, run, check...)";
    event.kind = found->kind;
    const json::Value& value = line.Get(found->member);
    switch (event.kind) {
    case TutorialEvent::kChapter:
    case TutorialEvent::kCaption:
        event.text = value.Text();
        break;
    case TutorialEvent::kHighlight:
        // An array gives one target for each item; a single value stands for a list of one. Null
        // or an empty single text leaves the list empty, which is still a good highlight.
        if (value.kind == json::KindArray) {
            for (const json::Value& item : value.items)
                event.targets.push_back(item.Text());
        } else if (value.kind != json::KindNull) {
            if (std::string target = value.Text(); !target.empty())
                event.targets.push_back(std::move(target));
        }
        event.text = json::GetCopy(line, "text");
        break;
    case TutorialEvent::kPoint:
        event.target = value.Text();
        break;
    case TutorialEvent::kClick:
        event.target = value.Text();
        // Lower case matters because WriteTutorialRun compares the button with "left" exactly.
        // Without the member the event keeps its default, the left button.
        if (line.Has("button"))
            event.button = ToLower(json::GetCopy(line, "button"));
        // Compared as text, so no other spelling, such as "True" or "1", makes a double click.
        event.doubleClick = json::GetCopy(line, "double") == "true";
        break;
    case TutorialEvent::kDrag:
        event.target = json::GetCopy(value, "from");
        event.to = json::GetCopy(value, "to");
        if (line.Has("button"))
            event.button = ToLower(json::GetCopy(line, "button"));
        break;
    case TutorialEvent::kType:
        event.target = value.Text();
        event.text = json::GetCopy(line, "text");
        break;
    case TutorialEvent::kKey: {
        event.chord = value.Text();
        // Parsed only to refuse an unknown key now, while the line number is at hand; the event
        // keeps the chord as it was written and the parsed form is dropped.
        KeyChord chord;
        if (!ParseKeyChord(event.chord, chord))
            return ": the key \"" + event.chord + "\" isn't known";
        break;
    }
    case TutorialEvent::kRun:
        event.command = value.Text();
        event.settings = Settings(line);
        break;
    case TutorialEvent::kCheck:
        event.command = value.Text();
        event.contains = json::GetCopy(line, "contains");
        event.settings = Settings(line);
        break;
    case TutorialEvent::kCamera:
        event.text = value.Text();
        if (!KnownCameraShot(event.text))
            return ": the camera shot \"" + event.text
                + "\" isn't known (wide, panel:..., control:..., follow, auto, off)";
        break;
    case TutorialEvent::kWait:
        event.wait = Number(line, "wait", 0);
        break;
    case TutorialEvent::kNone:
        break;
    }
    // Checked after the switch, which is what fills in the target. For a drag this means its
    // start. Typing is not among these kinds, so a type event may have an empty target.
    const bool needsControl = event.kind == TutorialEvent::kPoint || event.kind == TutorialEvent::kClick
        || event.kind == TutorialEvent::kDrag;
    if (needsControl && event.target.empty())
        return ": which control?";
    return {};
}

// The text fields are all set again, so a second header line replaces the first one's title,
// level, description and voice, while the camera changes only if the line names one.
void ReadHeader(const json::Value& line, TutorialRun& run)
{
    run.title = json::GetCopy(line, "title");
    run.level = json::GetCopy(line, "level");
    run.description = json::GetCopy(line, "description");
    run.voice = json::GetCopy(line, "voice");
    if (line.Has("camera"))
        run.camera = json::GetCopy(line, "camera");
    const double speed = Number(line, "speed", 1.0);
    // Held within 0.5 to 2: a speed of 3 becomes 2 and 0.1 becomes 0.5. Number has already turned
    // infinities and NaN into 1, so these comparisons can be relied on.
    run.speed = speed > 2 ? 2 : speed < 0.5 ? 0.5 : speed;
}

json::Value Text(std::string text)
{
    return json::Value::MakeString(std::move(text));
}

json::Value Args(const std::map<std::string, std::string>& settings)
{
    json::Value args = json::Value::MakeObject();
    for (const auto& [name, value] : settings) // a std::map: ascending by name
        args.Set(name, Text(value));
    return args;
}

// ASCII only, whatever the locale; a byte of a longer UTF-8 character is neither letter nor digit
// here.
bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The key a chord's last part names, as the key table spells it; empty when none.
std::string KeyName(std::string_view part)
{
    static const char* const kTable[] = { "Enter", "Escape", "Tab", "Space", "Backspace", "Delete", "Home", "End",
        "PageUp", "PageDown", "Left", "Right", "Up", "Down", "Insert" };
    // The table's spelling is returned, not the caller's: "pageup" gives "PageUp".
    for (const char* name : kTable)
        if (EqualsIgnoringCase(part, name))
            return name;
    if (EqualsIgnoringCase(part, "esc"))
        return "Escape";
    if (EqualsIgnoringCase(part, "return"))
        return "Enter";
    if (EqualsIgnoringCase(part, "del"))
        return "Delete";
    // Comes before the function keys, so a lone "f" is the letter F.
    if (part.size() == 1 && IsLetterOrDigit(part[0]))
        return ToUpper(std::string(part));
    // Two or three characters keep the number below 100. "f12" builds 1, then 12, and gives "F12";
    // "F05" gives "F5"; "F13" and "Fn" name no key.
    if (part.size() >= 2 && part.size() <= 3 && (part[0] == 'F' || part[0] == 'f')) {
        int number = 0;
        for (char c : part.substr(1)) {
            if (c < '0' || c > '9')
                return {};
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 12)
            return "F" + std::to_string(number);
        return {};
    }
    constexpr std::string_view kPunctuation = "=+-[];',./\\`";
    if (part.size() == 1 && kPunctuation.find(part[0]) != std::string_view::npos)
        return std::string(part);
    return {};
}

}

// Takes the text apart at its plus signs, from the left. "Ctrl+Shift+z" sets ctrl, then shift, and
// the rest, "z", becomes the key "Z". The chord is cleared first, but after a failure it may hold
// the modifiers met so far, so it is of use only when the result is true.
bool ParseKeyChord(std::string_view text, KeyChord& chord)
{
    chord = KeyChord();
    text = TrimmedView(text);
    bool haveKey = false;
    while (!text.empty()) {
        std::string_view part;
        bool followed = false;
        const size_t plus = text.find('+');
        if (plus == std::string_view::npos) {
            part = text;
            text = {};
        } else if (plus == 0) {
            // A plus that is all that remains is the key itself: "Ctrl++" yields "Ctrl", then "+".
            // A leading plus with more behind it gives an empty part instead, which is refused
            // below.
            if (text == "+") {
                part = text;
                text = {};
            } else {
                part = {};
                text.remove_prefix(1);
                followed = true;
            }
        } else {
            part = text.substr(0, plus);
            text.remove_prefix(plus + 1);
            followed = true;
        }
        part = TrimmedView(part);
        // A modifier's name counts only with a plus after it. In "Ctrl" alone it goes on to
        // KeyName, which doesn't know it, so the chord is refused.
        if (followed) {
            if (EqualsIgnoringCase(part, "ctrl") || EqualsIgnoringCase(part, "control")) {
                chord.ctrl = true;
                continue;
            }
            if (EqualsIgnoringCase(part, "shift")) {
                chord.shift = true;
                continue;
            }
            if (EqualsIgnoringCase(part, "alt")) {
                chord.alt = true;
                continue;
            }
        }
        // One key to a chord: "A+B" fails at B.
        if (haveKey || part.empty())
            return false;
        chord.key = KeyName(part);
        if (chord.key.empty())
            return false;
        haveKey = true;
    }
    // Still false for an empty text and for modifiers with no key, such as "Ctrl+".
    return haveKey;
}

bool ParseTutorialRun(std::string_view text, TutorialRun& run, std::string& error)
{
    run = TutorialRun();
    error.clear();
    int number = 0;
    size_t start = 0;
    // With <= the last line is read even without a line break after it. A text that ends in a
    // break gets one more, empty line, which is skipped; start then lies past the end and the loop
    // stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = TrimmedView(text.substr(start, end - start));
        start = end + 1;
        ++number;
        // Blank and comment lines are skipped after being counted, so the numbers in messages
        // match the lines an editor shows.
        if (line.empty() || line.substr(0, 2) == "//" || line.front() == '#')
            continue;
        json::Value value;
        std::string reason;
        if (!json::Parse(line, value, &reason)) {
            error = LineError(number, ": " + reason);
            return false;
        }
        if (value.kind != json::KindObject) {
            error = LineError(number, ": not a JSON object");
            return false;
        }
        // The title decides before any event member is looked for: a line with both "title" and
        // "caption" is a header. A header may stand anywhere in the text.
        if (value.Has("title")) {
            ReadHeader(value, run);
            continue;
        }
        TutorialEvent event;
        // These three belong to events of every kind, so they are read here rather than in
        // ReadEvent. A time or duration of -1 means none was given, since 0 is a real value for
        // both.
        event.time = Number(value, "t", -1);
        event.pause = Number(value, "pause", 0);
        event.duration = Number(value, "dur", -1);
        if (std::string bad = ReadEvent(value, event); !bad.empty()) {
            error = LineError(number, bad);
            return false;
        }
        event.line = number;
        run.events.push_back(std::move(event));
    }
    // A header alone isn't enough: the reading fails, though the run already holds the title.
    if (run.events.empty()) {
        error = "There's nothing in it to play.";
        return false;
    }
    return true;
}

// Writes one line per event in their order, each ended by a line break. The members follow the
// names ReadEvent looks for, so a name changed in one must be changed in the other.
std::string WriteTutorialRun(const TutorialRun& run)
{
    std::string out;
    auto writeLine = [&](const json::Value& line) {
        json::Value::WriteTo(out, line);
        out += '\n';
    };
    // A run without a title still keeps its other header fields: the header is written with an
    // empty title whenever any of them differs from a new run's, since only a "title" member
    // makes a line the header.
    const bool headerFields = !run.level.empty() || !run.description.empty() || run.camera != "auto"
        || !run.voice.empty() || run.speed != 1.0;
    if (!run.title.empty() || headerFields) {
        json::Value header = json::Value::MakeObject();
        header.Set("title", Text(run.title));
        if (!run.level.empty())
            header.Set("level", Text(run.level));
        if (!run.description.empty())
            header.Set("description", Text(run.description));
        if (run.camera != "auto")
            header.Set("camera", Text(run.camera));
        if (!run.voice.empty())
            header.Set("voice", Text(run.voice));
        if (run.speed != 1.0)
            header.Set("speed", json::Value::MakeNumber(run.speed));
        writeLine(header);
    }
    for (const TutorialEvent& event : run.events) {
        if (event.kind == TutorialEvent::kNone)
            continue;
        json::Value line = json::Value::MakeObject();
        // Zero is a time of its own and is written; only a negative time stands for none.
        if (event.time >= 0)
            line.Set("t", json::Value::MakeNumber(event.time));
        switch (event.kind) {
        case TutorialEvent::kChapter:
            line.Set("chapter", Text(event.text));
            break;
        case TutorialEvent::kCaption:
            line.Set("caption", Text(event.text));
            break;
        case TutorialEvent::kHighlight: {
            // Written as an array even for one target or none, though the reader takes a single
            // text too.
            json::Value targets = json::Value::MakeArray();
            for (const std::string& target : event.targets)
                targets.Append(Text(target));
            line.Set("highlight", std::move(targets));
            if (!event.text.empty())
                line.Set("text", Text(event.text));
            break;
        }
        case TutorialEvent::kPoint:
            line.Set("point", Text(event.target));
            break;
        case TutorialEvent::kClick:
            line.Set("click", Text(event.target));
            if (event.button != "left")
                line.Set("button", Text(event.button));
            if (event.doubleClick)
                line.Set("double", json::Value(true));
            break;
        case TutorialEvent::kDrag:
            line.Set("drag", json::Value::MakeObject().Set("from", Text(event.target)).Set("to", Text(event.to)));
            break;
        case TutorialEvent::kType:
            line.Set("type", Text(event.target));
            line.Set("text", Text(event.text));
            break;
        case TutorialEvent::kKey:
            line.Set("key", Text(event.chord));
            break;
        case TutorialEvent::kRun:
            line.Set("run", Text(event.command));
            if (!event.settings.empty())
                line.Set("args", Args(event.settings));
            break;
        case TutorialEvent::kCheck:
            line.Set("check", Text(event.command));
            if (!event.settings.empty())
                line.Set("args", Args(event.settings));
            if (!event.contains.empty())
                line.Set("contains", Text(event.contains));
            break;
        case TutorialEvent::kWait:
            line.Set("wait", json::Value::MakeNumber(event.wait));
            break;
        case TutorialEvent::kCamera:
            line.Set("camera", Text(event.text));
            break;
        // Not reached, as the loop has passed over this kind already; it completes the switch.
        case TutorialEvent::kNone:
            break;
        }
        // A duration of 0 differs from none and is kept, but a pause of 0 is the same as no pause,
        // so the two tests differ.
        if (event.duration >= 0)
            line.Set("dur", json::Value::MakeNumber(event.duration));
        if (event.pause > 0)
            line.Set("pause", json::Value::MakeNumber(event.pause));
        writeLine(line);
    }
    return out;
}

std::string BuiltinTutorialNames()
{
    std::string names;
    for (const BuiltinTutorialRun& row : BuiltinTutorialRuns()) {
        if (!names.empty())
            names += ", ";
        names += row.id;
    }
    return names;
}

std::vector<TutorialListEntry> ListTutorialRuns()
{
    std::vector<TutorialListEntry> entries;
    // Built-in entries have an empty path, which is how they can be told from files.
    for (const BuiltinTutorialRun& row : BuiltinTutorialRuns())
        entries.push_back({ row.title, row.text, {} });
    // With an error code a folder that is missing or can't be opened is reported here instead of
    // thrown.
    std::error_code ec;
    std::filesystem::directory_iterator it(platform::SettingsFolder() / "tutorials", ec);
    if (ec)
        return entries; // no folder: nothing more
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::filesystem::path& path = it->path();
        // Kept apart from ec, so that one entry whose type can't be read is just skipped and
        // doesn't end the listing.
        std::error_code typeError;
        // The ending is matched by case, so "A.RUN" is left out, as is a folder named "x.run".
        if (path.extension() != ".run" || !it->is_regular_file(typeError))
            continue;
        // The title is the file's name without its ending; the file isn't opened, so a title in
        // its header plays no part.
        entries.push_back({ path.stem().string(), {}, path.string() }); // UTF-8 on this system
    }
    return entries;
}

std::string TutorialFileName(std::string_view title)
{
    std::string name(title);
    constexpr std::string_view kRefused = "\\/:*?\"<>|";
    // Without the cast, bytes of UTF-8 characters would be negative where char is signed, count as
    // below 32 and turn into dashes. "Week 1: Marks?" becomes "Week 1- Marks-".
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || kRefused.find(c) != std::string_view::npos)
            c = '-';
    // Takes off any mix of the two, so "Done. ." becomes "Done", and "..." leaves nothing and ends
    // as "Tutorial".
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    return name.empty() ? "Tutorial" : name;
}

}
