/*
 * Builds a list of ready-made Luau scripts in memory and lends it out to whoever asks.
 * MakeExamples puts the list together from string literals, one helper call per script, and
 * ExampleScripts runs it on the first request and afterwards returns the same list. Nothing here
 * runs a script or checks it: the code is plain text, and it reaches the program only through the
 * report table when something else runs it. The order of the calls is the order readers of the
 * list see.
 */
#include "script/examples.h"

namespace qm::script {

namespace {

// Scripts of one category stand next to each other, from Learning to Live. A new script belongs
// beside its own category, since the list is not sorted afterwards.
std::vector<ExampleScript> MakeExamples()
{
    std::vector<ExampleScript> list;
    // All four parameters have the same type, so two swapped arguments would still compile. The
    // literals are copied into the strings of the list, and the lambda's reference to the list is
    // used only inside this function.
    auto add = [&list](const char* title, const char* category, const char* description, const char* code) {
        // The values fill ExampleScript's fields by position, so this order has to follow the
        // order of the fields in the struct.
        list.push_back({ title, category, description, code });
    };

    // The raw string starts right after its opening bracket and closes on a line of its own, so
    // the script has no blank first line and ends with a line feed. Quotes and backslashes inside
    // need no escape; only the closing mark itself may not occur in a script.
    add("Hello", "Learning",
        "Says which class and report set are open, and how many pupils and sections there are.",
        R"lua(-- report.class_info() answers with a table of plain values: texts, numbers, true/false.
local info = report.class_info()
print("Class: " .. info.class .. ", " .. info.report_set)
print(info.pupils .. " pupils, " .. info.sections .. " report sections")
if info.read_only then
    print("This report set is read-only.")
end
)lua");

    // Pupils are numbered from 1 up to info.pupils. In an empty class the loop runs from 1 to 0,
    // so it prints nothing.
    add("List the pupils", "Learning", "Prints every pupil's name, pronouns and UPN.",
        R"lua(local info = report.class_info()
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    print(n .. ". " .. pupil.name .. " " .. pupil.surname .. " (" .. pupil.pronouns .. ")  " .. pupil.upn)
end
)lua");

    add("Calling a command", "Learning",
        "Runs commands three ways: directly, by name, and with try (which never stops the script).",
        R"lua(-- Every command is the module, its group and its name, given a table of settings:
-- report.pupil.select{pupil = 1}. It answers with the command's message; when the command
-- refuses, the script stops there with the reason.
local message = report.pupil.select{pupil = 1}
print("Selected " .. message)

-- The same by name, for a name made while the script runs.
report.run("section.select", {section = 1})

-- try never stops the script: it answers whether the command ran, and its message.
local ok, reason = report.try("pupil.select", {name = "nobody at all"})
if not ok then
    print("As expected: " .. reason)
end
)lua");

    // The inner loop takes its limit from the pupil, not from the class. With sections of 120 and
    // 80 words the pupil's line shows both numbers and the total grows by 200. The operators ..=
    // and += are Luau's, not standard Lua's.
    add("Word counts", "Looking", "Each pupil's words in each section, and the class's total.",
        R"lua(local info = report.class_info()
local total = 0
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    local line = pupil.name .. " " .. pupil.surname .. ":"
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        line ..= " " .. section.title .. " " .. section.words
        total += section.words
    end
    print(line)
end
print("The class: " .. total .. " words")
)lua");

    // The last print uses Luau's if expression. Its else branch takes in the whole joined text, so
    // a count of 0 prints only the first sentence, with no number.
    add("Not started yet", "Looking", "Lists the sections nobody has started writing, pupil by pupil.",
        R"lua(local info = report.class_info()
local count = 0
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        if section.state == "not started" then
            print(pupil.name .. " " .. pupil.surname .. ": " .. section.title)
            count += 1
        end
    end
end
print(if count == 0 then "Everything has been started." else count .. " sections to start.")
)lua");

    // A min_words of 0 counts as no wish from the layout, and 30 stands in. With 42 words a
    // section is listed when the layout asks for 50, but not when it asks for nothing, as 42 is
    // not under 30. Sections with no words are left to the script before this one.
    add("Short reports", "Looking", "Finds sections with fewer words than the layout asks for (or under 30).",
        R"lua(local info = report.class_info()
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        local wanted = if section.min_words > 0 then section.min_words else 30
        if section.words > 0 and section.words < wanted then
            print(string.format("%s %s, %s: %d words (at least %d)", pupil.name, pupil.surname, section.title,
                section.words, wanted))
        end
    end
end
)lua");

    // The arguments 1 and true make string.find search from the first character for plain text, so
    // a hyphen in a name isn't read as a pattern. The test for an empty name is needed because an
    // empty string is found in any text.
    add("Names typed in", "Looking",
        "Finds reports with a pupil's name typed in rather than [name], which then can't follow a change of name.",
        R"lua(local info = report.class_info()
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        if pupil.name ~= "" and string.find(section.text, pupil.name, 1, true) then
            print(pupil.name .. " " .. pupil.surname .. ", " .. section.title .. ": the name is typed in; [name] follows a change")
        end
    end
end
)lua");

    // It prints section.reads, the text with its markup worked out, where the script before
    // searches section.text, in which a marker such as [name] still stands.
    add("Read a report", "Looking", "Prints the selected pupil's report as it reads, markup and all worked out.",
        R"lua(local chosen = report.selected()
local pupil = report.get_pupil(chosen.pupil)
print(pupil.name .. " " .. pupil.surname)
for s = 1, pupil.sections do
    local section = report.get_section(chosen.pupil, s)
    print("")
    print(section.title)
    print(section.reads)
end
)lua");

    // The finish command is called directly, so a refusal would stop the script partway through
    // the class. Finished and locked sections are therefore sorted out first, which also keeps the
    // count to sections really changed. A section with 40 words qualifies, one with 39 doesn't.
    add("Finish written sections", "Changing",
        "Marks every section with at least 40 words finished. One undo step for the lot.",
        R"lua(-- Everything a script changes is one undo step: Undo takes it all away again.
local info = report.class_info()
local marked = 0
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        if section.words >= 40 and section.state ~= "finished" and not section.locked then
            report.section.finish{pupil = n, section = s}
            marked += 1
        end
    end
end
print(marked .. " sections marked finished.")
)lua");

    // The sections are tried from the last one back, and the break after the first success gives a
    // pupil one sentence at most. With five sections, the fifth locked and the fourth a grid, the
    // fourth refuses and the third gets the text. A refusal is expected here, hence try.
    add("Add a closing sentence", "Changing",
        "Adds a sentence to the last section of every pupil's report, written with markup so it reads right for each.",
        R"lua(-- Markup is written once and reads right for every pupil: [He/She] becomes he, she or they.
-- A grid takes no text, so a report that ends with one gets the sentence in the section before.
local info = report.class_info()
local added = 0
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    for s = pupil.sections, 1, -1 do
        if not report.get_section(n, s).locked then
            local ok = report.try("section.append", {pupil = n, section = s,
                text = "[He/She] should be very proud of [his/her] year."})
            if ok then
                added += 1
                break
            end
        end
    end
end
print("Added to " .. added .. " reports. Undo takes it all away again.")
)lua");

    // The modulo wraps round the class: with 4 pupils and the third selected, n runs 3, 4, 1, 2.
    // math.max turns a selection of 0 into 1, and an empty class skips the loop. The pupil is
    // selected before the section, because section.select is given only a section number. The
    // return ends the whole script, so the last line prints only when nothing was found.
    add("Next unfinished", "Changing",
        "Goes to the first section that isn't finished, starting from the selected pupil.",
        R"lua(local info = report.class_info()
local start = math.max(report.selected().pupil, 1)
for step = 0, info.pupils - 1 do
    local n = (start - 1 + step) % info.pupils + 1
    local pupil = report.get_pupil(n)
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        if section.state ~= "finished" then
            report.pupil.select{pupil = n}
            report.section.select{section = s}
            print(pupil.name .. " " .. pupil.surname .. ": " .. section.title)
            return
        end
    end
end
print("Everything is finished.")
)lua");

    // The inner table needs a key for each value section.assessment can have, because adding 1 to
    // a missing entry is an error. That is why none is counted although it isn't printed. The
    // titles list is needed since a table keyed by text has no dependable order.
    add("Assessment summary", "Assessments", "Counts below, at and above for each subject in the class.",
        R"lua(-- A table keyed by text holds the counts of each title; a list keeps the order titles are met.
local info = report.class_info()
local counts = {}
local titles = {}
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        local count = counts[section.title]
        if count == nil then
            count = {below = 0, at = 0, above = 0, none = 0}
            counts[section.title] = count
            table.insert(titles, section.title)
        end
        count[section.assessment] += 1
    end
end
for _, title in titles do
    local count = counts[title]
    print(string.format("%-30s below %2d  at %2d  above %2d", title, count.below, count.at, count.above))
end
)lua");

    // The header takes its columns from the first pupil's sections, and the rows go through the
    // sections in the same order. A result fills the cell when there is one; otherwise the
    // assessment does.
    add("Results as CSV", "Assessments",
        "Prints each pupil's assessment results as CSV lines to copy into a spreadsheet.",
        R"lua(local info = report.class_info()
local first = report.get_pupil(1)
local header = "UPN,Name"
for s = 1, first.sections do
    header ..= "," .. report.get_section(1, s).title
end
print(header)
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    local line = pupil.upn .. "," .. pupil.name .. " " .. pupil.surname
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        line ..= "," .. (if section.result ~= "" then section.result else section.assessment)
    end
    print(line)
end
)lua");

    // The titles are gathered first and printed in one go, so a pupil with two of them gets a
    // single line, joined by a comma, and a pupil with none gets no line.
    add("Below expectations", "Assessments", "Lists the pupils assessed below expectations, subject by subject.",
        R"lua(local info = report.class_info()
for n = 1, info.pupils do
    local pupil = report.get_pupil(n)
    local below = {}
    for s = 1, pupil.sections do
        local section = report.get_section(n, s)
        if section.assessment == "below" then
            table.insert(below, section.title)
        end
    end
    if #below > 0 then
        print(pupil.name .. " " .. pupil.surname .. ": " .. table.concat(below, ", "))
    end
end
)lua");

    // The 5 after the function is handed to it as from. The task waits after each number, 1
    // included, so the closing line comes a second after the last number.
    add("Countdown", "Live",
        "A task: counts down a second at a time while you carry on working. Run it again to start over; Stop ends it.",
        R"lua(-- A task runs beside the program: report.wait gives the program back until it's time.
report.spawn(function(from)
    for n = from, 1, -1 do
        print(n .. "...")
        report.wait(1)
    end
    print("Time to save and stretch.")
end, 5)
print("Counting down; the program is yours meanwhile.")
)lua");

    // The handler is given the new pupil's number, so it must report on the old one before it
    // overwrites current and started, which both live on between calls. The range test covers
    // having had no pupil selected, and class_info is asked afresh because the class may have
    // changed size since.
    add("Time on each pupil", "Live", "Says how long you spent on each pupil's report as you move between them.",
        R"lua(local started = os.clock()
local current = report.selected().pupil
report.on("pupil", function(number)
    if current >= 1 and current <= report.class_info().pupils then
        local pupil = report.get_pupil(current)
        print(string.format("%s %s: %.0f seconds", pupil.name, pupil.surname, os.clock() - started))
    end
    current = number
    started = os.clock()
end)
report.on("stop", function()
    print("No longer timing.")
end)
print("Timing each pupil. Run it again (or Stop) to stop.")
)lua");

    // The loop takes one step more than there are pupils, so the selected pupil comes up twice:
    // first after the selected section, and last from section 1. With 3 pupils and pupil 2 at
    // section 3, it looks at pupil 2 from section 4, then 3, 1, and 2 again in full. An empty
    // class has to leave early, since the loop from 0 to 0 would still run once and divide by
    // zero.
    add("F2 for the next unfinished", "Live",
        "Makes F2 go to the next section that isn't finished, for as long as it runs.",
        R"lua(local function next_unfinished()
    local info = report.class_info()
    if info.pupils == 0 then
        return false
    end
    local chosen = report.selected()
    local start = math.max(chosen.pupil, 1)
    for step = 0, info.pupils do
        local n = (start - 1 + step) % info.pupils + 1
        local pupil = report.get_pupil(n)
        -- On the first pass the selected pupil's sections up to the selected one are skipped.
        local from = if step == 0 then chosen.section + 1 else 1
        for s = from, pupil.sections do
            if report.get_section(n, s).state ~= "finished" then
                report.pupil.select{pupil = n}
                report.section.select{section = s}
                return true
            end
        end
    end
    return false
end

report.on("key", function(key, ctrl, shift, alt)
    if key == "F2" and not ctrl and not shift and not alt then
        if not next_unfinished() then
            print("Everything is finished.")
        end
        return true
    end
    return false
end)
print("F2 now goes to the next section that isn't finished.")
)lua");

    return list;
}

}

// The reference stays good until the program ends, and the list doesn't change once built, so
// callers may keep pointers into it. If building it throws, the next call tries again.
const std::vector<ExampleScript>& ExampleScripts()
{
    // A function-local static is made once, even when two threads ask at once.
    static const std::vector<ExampleScript> examples = MakeExamples();
    return examples;
}

}
