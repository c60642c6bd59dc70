// Ready-made text for reports: a statement into the section being written, the teacher's
// favourites, and BatchScribe's one text for several pupils at once.

#include "commands/main_commands.h"

#include "app/open_class_internal.h"
#include "page/open_class_layout.h"
#include "text/favourites.h"

namespace qm::commands {

namespace {

// The subject under which the selected section's favourites are kept: the name of the bank
// serving the section, else the section's title.
std::string FavouriteSubject(const App& app)
{
    if (const banks::Bank* bank = app.BankForSection(app.currentSection))
        return bank->subject;
    if (!app.HasSection(app.currentPupil, app.currentSection))
        return std::string();
    return PupilLayout(app.openClass, app.currentPupil).sections[size_t(app.currentSection)].title;
}

}

Result StatementInsert(App& app, const Args& args)
{
    if (!app.AddStatement(args.Get("text"))) {
        std::string reason = app.SectionReadOnlyReason(app.currentPupil, app.currentSection);
        if (reason.empty() && SectionIsGrid(app.openClass, app.currentPupil, app.currentSection))
            reason = "This section is a grid: click its boxes on the page to change them.";
        return Fail(reason.empty() ? std::string("That section can't be changed here.") : reason);
    }
    return Result {};
}

Result BatchScribeWrite(App& app, const Args& args)
{
    // 1-3. The section of the class's layout.
    const ClassData& data = app.openClass;
    const int count = int(data.layout.sections.size());
    const int section = args.Given("section") ? WholeArg(args, "section") - 1
                                              : app.ClassSectionIndex(app.currentPupil, app.currentSection);
    if (section < 0 || section >= count)
        return Fail("Choose a section of the class's layout: 1 to " + std::to_string(count) + ".");
    if (data.layout.sections[size_t(section)].grid)
        return Fail("BatchScribe writes text, and that section is a grid.");

    // 4-5. The pupils, all checked before anything is written.
    std::string pupilsSetting = args.Get("pupils");
    for (char& c : pupilsSetting) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    std::vector<int> list;
    if (pupilsSetting == "all") {
        for (int i = 0; i < data.PupilCount(); ++i)
            list.push_back(i);
    } else {
        for (size_t at = 0; at < pupilsSetting.size();) {
            if (pupilsSetting[at] < '0' || pupilsSetting[at] > '9') {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < pupilsSetting.size() && pupilsSetting[end] >= '0' && pupilsSetting[end] <= '9')
                ++end;
            const std::string digits = pupilsSetting.substr(at, end - at);
            // A run of digits too long for a number names no pupil either.
            const long long number = digits.size() > 12 ? -1 : std::stoll(digits);
            if (number < 1 || number > data.PupilCount())
                return Fail("Pupil " + (number < 0 ? digits : std::to_string(number)) + " doesn't exist: use 1 to " + std::to_string(data.PupilCount()) + ".");
            list.push_back(int(number) - 1);
            at = end;
        }
    }
    if (list.empty())
        return Fail("No pupils given.");
    const bool replace = args.Get("mode") == "replace";
    const std::string text = args.Get("text");

    // 7-9. One undo step for everything written.
    int missing = 0;
    int refused = 0;
    std::string refusal;
    app.undo.BeginGroup("BatchScribe", false, "");
    for (int pupil : list) {
        const int position = MatchSectionIndex(data, pupil, section);
        const Section* record = internal::SectionAt(app, pupil, position);
        if (!record) {
            ++missing;
            continue;
        }
        std::string newText = replace ? std::string() : record->text;
        while (!newText.empty() && newText.back() == ' ')
            newText.pop_back();
        if (!newText.empty() && newText.back() != '\n')
            newText += app.settings.two_spaces ? "  " : " ";
        newText += text;
        if (!app.SetSectionText(pupil, position, newText, "BatchScribe")) {
            if (refusal.empty())
                refusal = app.SectionReadOnlyReason(pupil, position);
            ++refused;
        }
    }
    app.undo.EndGroup();

    // 10. What was written.
    const int written = int(list.size()) - missing - refused;
    if (written == 0 && refused > 0)
        return Fail("Nothing was written: " + refusal);
    std::string message = "Written for " + std::to_string(written) + " pupil" + (written == 1 ? "" : "s");
    std::string notes;
    if (missing > 0)
        notes = std::to_string(missing) + " have a layout without this section";
    if (refused > 0) {
        if (!notes.empty())
            notes += "; ";
        notes += std::to_string(refused) + " can't be changed here: " + refusal;
        if (!notes.empty() && notes.back() == '.')
            notes.pop_back();
    }
    message += notes.empty() ? "." : " (" + notes + ").";
    return Result { true, message };
}

Result FavouriteAdd(App& app, const Args& args)
{
    // The level as the favourites file keeps it; a blank one is the default heading.
    const std::string level = banks::FavouriteLevel(args.Get("level"));
    const std::string refusal = banks::FavouriteRefusal(level, args.Get("text"));
    if (!refusal.empty() || !banks::AddFavourite(app.favourites, FavouriteSubject(app), level, args.Get("text")))
        return Fail("That can't be kept in your favourites: " + refusal + ".");
    const bool saved = app.SaveFavourites();
    const std::vector<std::string>& headings = banks::DefaultHeadings();
    for (size_t i = 0; i < headings.size(); ++i) {
        if (headings[i] == level)
            app.favouritesLevel = int(i);
    }
    // A file that couldn't be written is the answer, so the status bar keeps saying so; the
    // favourite stays in the program.
    if (!saved)
        return Fail("Couldn't save your favourites.");
    return Result { true, "Added to favourites (" + level + ")." };
}

Result FavouriteRemove(App& app, const Args& args)
{
    const std::string level = banks::FavouriteLevel(args.Get("level"));
    if (!banks::RemoveFavourite(app.favourites, FavouriteSubject(app), level, args.Get("text")))
        return Fail("That statement isn't in your " + level + " favourites for this subject.");
    if (!app.SaveFavourites())
        return Fail("Couldn't save your favourites.");
    return Result { true, "Removed from favourites." };
}

}
