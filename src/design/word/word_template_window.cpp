// A layout from a Word template: the Layouts window's "From Word..." and the window that shows
// what the import found.
//
//   ChooseWordTemplate()              open dialog -> read -> unpack -> wordlayout::Import -> window
//   DrawWordTemplateWindow()          each frame while open; "Open in the layout designer" ->
//   WordTemplateAddSubjects(i, ids)   one ticked subject at a time: "uploadsubject" name, bank
//                                     none left: ReloadTables {"getsubjects"} when any was ticked
//   WordTemplateMapSubjects(ids)      the new subjects' numbers by name -> RemapNewSubjects
//   WordTemplateUploadPictures(a, items)  one ticked picture at a time: UploadPicturePixels
//   OpenWordTemplateLayout(items)     the items as a new, unsaved draft in the layout designer,
//                                     with its page settings window filled in when asked
//
// One request of the chain is out at a time; each step runs in the previous request's
// completion on the UI thread. Nothing about the layout is saved here: the designer saves it.

#include "design/word/word_template_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "design/word/word_builder.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/zip.h"
#include "page/page_part.h"
#include "platform/file_dialogs.h"
#include "tutorial/uimap.h"
#include "writing/banner.h"
#include "writing/picture_decode.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace qm {

namespace {

// Names the widget drawn just before the call, so each call has to come directly after its widget,
// before another item is drawn.
void Record(std::string_view name)
{
    if (uimap::IsRecording())
        uimap::AddLastItem(name);
}

// The plural ending for a count: nothing for 1, "s" for everything else, so 0 reads as a plural
// too.
std::string Plural(int count)
{
    return count == 1 ? "" : "s";
}

// Counts the entries whose field 0, the part's kind, is the one asked for.
int CountKind(const std::vector<layout::Entry>& entries, int kind)
{
    return int(std::count_if(entries.begin(), entries.end(), [kind](const layout::Entry& entry) {
        return entry.Int(0) == kind;
    }));
}

// Makes a string with printf formatting in two passes: the first only measures, the second writes.
// "%d page break%s" with 2 and "s" measures 13 characters, so the string gets 13 and the call is
// given room for 14, as snprintf also writes the closing zero. A failed measurement (a negative
// size) gives an empty string. The values go through C variable arguments, so strings must be
// passed as c_str().
std::string Format(const char* format, auto... values)
{
    const int size = std::snprintf(nullptr, 0, format, values...);
    std::string text(size_t(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// Decides how the logo tick starts when a template is chosen: a school that has a logo already
// gets the tick off.
bool SchoolHasLogo(const legacy::SchoolRecord& school)
{
    return std::any_of(school.images.begin(), school.images.end(), [](const legacy::Image& image) {
        return image.imageType == int(PictureKind::Logo);
    });
}

}

// [SECTION] The pieces

bool ReadWordPackage(std::string_view bytes, wordlayout::Package& package)
{
    package.clear();
    zip::Entries entries;
    // The zip reader is handed the decompressor as a function. On failure the package stays empty,
    // because it was cleared before anything was read.
    if (!zip::ReadEntries(bytes, entries, [](std::string_view compressed, std::uint32_t size, std::string& out) {
            return InflateRaw(compressed, size, out);
        }))
        return false;
    for (auto& [name, content] : entries)
        package.emplace(name, std::move(content)); // a name met again keeps the first
    // True means only that the archive could be read. Whether it holds a usable Word document
    // shows later, in the import's error text.
    return true;
}

// The file's name without folder and last extension: "forms/Report.v2.docx" gives "Report.v2". It
// is the layout's name when the import finds none.
std::string WordTemplateStem(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

// Builds the lines under "Found" from the import's entries. The subjects line is there even for 0,
// while grids, surfaces and page breaks get a line only when there is at least one.
std::vector<std::string> WordFoundLines(const wordlayout::ImportState& import)
{
    std::vector<std::string> lines;
    lines.push_back(Format("%d of the school's subjects, each with its report box", import.subjectCount));
    const int grids = CountKind(import.entries, page::kGridPart);
    const int surfaces = CountKind(import.entries, page::kCustomSurfacePart);
    const int breaks = CountKind(import.entries, page::kPageGapPart);
    if (grids > 0)
        lines.push_back(Format("%d table%s of boxes to tick, as grids", grids, Plural(grids).c_str()));
    if (surfaces > 0)
        lines.push_back(Format("%d custom surface%s for the rest (the front page, pupil details, signatures...)",
            surfaces, Plural(surfaces).c_str()));
    if (breaks > 0)
        lines.push_back(Format("%d page break%s", breaks, Plural(breaks).c_str()));
    return lines;
}

std::string OtherPicturesLabel(int count)
{
    return "Send the other " + std::to_string(count) + " picture" + Plural(count) + " as school pictures";
}

// Says whether the template has page settings worth offering: known margins, known fonts, or paper
// other than A4. When it is false the settings text stays empty, and the window then leaves out
// the whole section, with the header and footer lines and its tick.
bool ShowsWordPageSettings(const wordlayout::ImportState& import)
{
    return import.marginsKnown || import.fontsKnown || import.paper != "A4";
}

// Margins are kept in tenths of a millimetre, so dividing by 100 gives centimetres: 254 is 2.54 cm
// and is shown as 2.5. The values must stay in the order the text names them: top, bottom, left,
// right.
std::string WordPageSettingsText(const wordlayout::ImportState& import)
{
    return Format("%s paper; margins %.1f / %.1f / %.1f / %.1f cm (top, bottom, left, right); report font %s %.0f pt; "
                  "headings %s %.0f pt.",
        import.paper.c_str(), import.marginTop / 100.0, import.marginBottom / 100.0, import.marginLeft / 100.0,
        import.marginRight / 100.0, import.reportFont.family.c_str(), double(import.reportFont.size),
        import.headingFont.family.c_str(), double(import.headingFont.size));
}

// Looks up each ticked name among the school's subjects, ignoring case, and puts its number at the
// same index in `numbers`. With several subjects of one name the highest number wins: "Art" as 12
// and "ART" as 40 gives 40. Unticked names, and names not found, keep the value they came with,
// which is 0 in the upload chain.
void FindNewSubjectNumbers(const std::vector<std::string>& names, const std::vector<bool>& ticks,
    const std::vector<legacy::Subject>& subjects, std::vector<std::int32_t>& numbers)
{
    numbers.resize(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        // A tick list shorter than the names counts as unticked for the rest, which also keeps the
        // index within the list.
        if (i >= ticks.size() || !ticks[i])
            continue;
        const std::string name = ToLower(names[i]);
        for (const legacy::Subject& subject : subjects) {
            if (subject.id > 0 && ToLower(subject.name) == name)
                numbers[i] = std::max(numbers[i], subject.id);
        }
    }
}

// Puts an import into the window's state along with the texts made from it, so that drawing
// needn't build them again each frame. Whoever changes the import's entries or pictures afterwards
// has to make these texts again.
void TakeWordImport(WordTemplateWindowState& state, wordlayout::ImportState import)
{
    state.foundLines = WordFoundLines(import);
    state.pageSettingsText = ShowsWordPageSettings(import) ? WordPageSettingsText(import) : std::string();
    state.hasLogoPicture = std::any_of(import.pictures.begin(), import.pictures.end(),
        [](const wordlayout::TemplatePicture& picture) { return picture.logo; });
    const int others = int(std::count_if(import.pictures.begin(), import.pictures.end(),
        [](const wordlayout::TemplatePicture& picture) { return !picture.logo; }));
    state.otherPicturesLabel = others > 0 ? OtherPicturesLabel(others) : std::string();
    // This comes last because everything above still reads `import`, which is emptied by the move.
    state.import = std::move(import);
}

// Writes the template's page settings over a style that is already filled in. Only the paper is
// taken in every case; margins, header, footer and fonts are taken when the template has them, and
// otherwise the style's own stay.
void FillStyleFromWord(page::Style& style, const wordlayout::ImportState& import)
{
    style.paper = import.paper;
    if (import.marginsKnown) {
        style.top = import.marginTop;
        style.bottom = import.marginBottom;
        style.left = import.marginLeft;
        style.right = import.marginRight;
        // A distance of 0 counts as not given and leaves the style's own distance.
        if (import.headerDistance > 0)
            style.header = import.headerDistance;
        if (import.footerDistance > 0)
            style.footer = import.footerDistance;
    }
    // The import has one header text, so both of the style's header fields get it; the footer
    // below is treated the same way.
    if (!import.header.empty()) {
        style.oheader = import.header;
        style.eheader = import.header;
    }
    if (!import.footer.empty()) {
        style.ofooter = import.footer;
        style.efooter = import.footer;
    }
    if (import.fontsKnown) {
        page::FontSpec& report = style.fonts[page::kReportFont];
        report.family = import.reportFont.family;
        report.size = import.reportFont.size;
        page::FontSpec& title = style.fonts[page::kTitleFont];
        title.family = import.headingFont.family;
        title.size = import.headingFont.size;
        title.bold = true;
    }
}

// [SECTION] Choosing the file

void App::ChooseWordTemplate()
{
    // While the upload chain is out its steps read this window's state, so another template
    // mustn't replace it.
    if (wordTemplateWindow.busy)
        return;
    const std::string path = platform::ChooseOpenFile("A Word report template", "Word documents", "docx");
    if (path.empty())
        return;
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        layoutsWindow.message = kWordFileUnreadableText;
        return;
    }
    wordlayout::Package package;
    if (!ReadWordPackage(bytes, package)) {
        layoutsWindow.message = kNotWordDocumentText;
        return;
    }
    bytes.clear();
    const std::string defaultName = WordTemplateStem(path);
    wordlayout::ImportState import = wordlayout::Import(package, schoolRecord.subjects, defaultName, SchoolStyle().grades);
    // Each way out up to here comes before the state is touched, so a file that can't be used
    // leaves an already open template window as it was and only sets the Layouts window's message.
    if (!import.error.empty()) {
        layoutsWindow.message = import.error;
        return;
    }

    WordTemplateWindowState& state = wordTemplateWindow;
    // The chain number is carried over the reset and raised by one, so it never goes back to a
    // value an earlier request holds. A reply sent under chain 4 finds 5 here and is dropped.
    const std::uint64_t chain = state.chain + 1;
    state = WordTemplateWindowState {};
    state.chain = chain;
    state.open = true;
    state.path = path;
    state.layoutName = layout::CleanName(import.name.empty() ? defaultName : import.name);
    // Each new subject starts ticked. This and the layout name are taken from the import before it
    // is moved into the state below.
    state.addSubject.assign(import.newSubjects.size(), true);
    state.sendLogo = !SchoolHasLogo(schoolRecord);
    TakeWordImport(state, std::move(import));
    layoutsWindow.message.clear();
}

// [SECTION] The window

void App::DrawWordTemplateWindow()
{
    WordTemplateWindowState& state = wordTemplateWindow;
    if (!state.open)
        return;
    wordlayout::ImportState& import = state.import;

    const float f = host ? host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Place and size are set only when the window appears, so the user can move and resize it
    // after that. The size is capped at 90% of the viewport: at a scale of 1.5 the wanted width is
    // 1140, but a viewport 1200 wide gives 1080.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->Size.x * 0.9f, 760 * f), std::min(viewport->Size.y * 0.9f, 640 * f)),
        ImGuiCond_Appearing);
    // The close box closes it, but not while the chain is out.
    bool keepOpen = true;
    // ImGui makes the window's identity from the part after ### alone, so the title before it can
    // change without losing the window's place and size.
    const bool shown = ImGui::Begin("A layout from a Word template###wordtpl", &keepOpen,
        ImGuiWindowFlags_NoCollapse);
    if (!keepOpen && !state.busy)
        state.open = false;
    // ImGui wants End for every Begin, even when Begin returns false because the window is
    // collapsed or hidden.
    if (!shown || !state.open) {
        ImGui::End();
        return;
    }

    DrawBanner("wexport", "A layout from a Word template");
    // Drawn unformatted, because a path may hold a percent sign that a format string would
    // interpret.
    ImGui::TextUnformatted(state.path.c_str());
    ImGui::Separator();

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Layout name:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(320 * f);
    InputString("##wtname", state.layoutName);
    Record("name");
    ImGui::SameLine();
    ImGui::Text("%s, %s", import.paper.c_str(), import.landscape ? "landscape" : "portrait");

    // The body scrolls in what the message line and the buttons leave.
    const float foot = ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing();
    // A negative height tells ImGui to fill the space down to that distance from the bottom.
    // EndChild is called below whatever BeginChild returns.
    if (ImGui::BeginChild("##wtbody", ImVec2(0, -foot))) {
        ui::SeparatorText("Found");
        for (const std::string& line : state.foundLines)
            ImGui::TextUnformatted(line.c_str());

        // Once the subjects and pictures are sent, the ticks are what was sent.
        ImGui::BeginDisabled(state.busy || state.sent);
        if (!import.newSubjects.empty()) {
            ui::SeparatorText("Subjects the school hasn't got");
            ImGui::TextWrapped("These look like subjects (a heading with space for a comment under it). Ticked ones are "
                               "added to the school's subjects; the others stay as a heading and space.");
            state.addSubject.resize(import.newSubjects.size(), true);
            for (size_t i = 0; i < import.newSubjects.size(); ++i) {
                // A vector of bool has no real bool to point at, so the checkbox works on a copy
                // that is written back when it changes.
                bool ticked = state.addSubject[i];
                // The row's index goes into the ImGui id, so two subjects with the same name still
                // have separate checkboxes.
                ImGui::PushID(int(i));
                if (ImGui::Checkbox(import.newSubjects[i].c_str(), &ticked))
                    state.addSubject[i] = ticked;
                ImGui::PopID();
                // Record makes the same test itself; testing here first saves joining the name in
                // every frame.
                if (uimap::IsRecording())
                    Record("subject/" + import.newSubjects[i]);
            }
        }
        if (!import.pictures.empty()) {
            ui::SeparatorText("Pictures");
            if (state.hasLogoPicture) {
                ImGui::Checkbox("Send the first picture as the school's logo", &state.sendLogo);
                ui::HoverTip("The layout draws the school's logo there. Leave it unticked to keep the logo the school has.");
                Record("logo");
            }
            if (!state.otherPicturesLabel.empty()) {
                ImGui::Checkbox(state.otherPicturesLabel.c_str(), &state.sendPictures);
                Record("pictures");
            }
        }
        ImGui::EndDisabled();

        if (!state.pageSettingsText.empty()) {
            ui::SeparatorText("Page settings");
            ImGui::TextWrapped("%s", state.pageSettingsText.c_str());
            if (!import.header.empty())
                ImGui::Text("Header: %s", import.header.c_str());
            if (!import.footer.empty())
                ImGui::Text("Footer: %s", import.footer.c_str());
            // Disabled only while busy, unlike the ticks above: the page settings are used when
            // the layout is opened, so they can still be changed after the subjects and pictures
            // were sent.
            ImGui::BeginDisabled(state.busy);
            ImGui::Checkbox("Use these for this layout (its own page settings)", &state.usePageSettings);
            ImGui::EndDisabled();
            ui::HoverTip("The layout gets its own page settings over the school's, filled in from the template, in a window "
                         "to check them.\nUnticked, the layout is on the school's paper (A4) with the school's margins and "
                         "fonts. Other layouts keep the school's. The classic program uses the school's for every layout.");
            Record("pagesettings");
        }

        if (!import.notes.empty()) {
            ui::SeparatorText("To check");
            for (const std::string& note : import.notes) {
                ImGui::Bullet();
                ImGui::TextWrapped("%s", note.c_str());
            }
        }
    }
    ImGui::EndChild();

    // The message line.
    if (!state.message.empty())
        ImGui::TextColored(ImVec4(0.85f, 0.2f, 0.2f, 1.0f), "%s", state.message.c_str());
    else if (state.busy)
        ImGui::TextUnformatted("Working...");
    else
        ImGui::TextUnformatted("Nothing is saved until the layout is saved in the layout designer.");
    Record("message");

    // The test is on the cleaned name, since that is the one the draft gets: a name with nothing
    // left after cleaning can't be opened.
    ImGui::BeginDisabled(state.busy || layout::CleanName(state.layoutName).empty());
    // 200 wide, or as wide as its label needs in the interface's font.
    const float openWidth = std::max(200 * f,
        ImGui::CalcTextSize("Open in the layout designer").x + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button("Open in the layout designer", ImVec2(openWidth, 0))) {
        // Tested before anything is sent, so unsaved work in the designer stops the press without
        // adding subjects or pictures to the school.
        if (layoutDraft.open && layoutDraft.HasUnsavedChanges()) {
            state.message = kFinishEditingText;
        } else if (state.sent) {
            // The subjects and pictures went already; only the opening is left.
            state.message.clear();
            // The items are passed as a copy, so the method can clear `sentItems` while it still
            // uses them.
            OpenWordTemplateLayout(state.sentItems);
        } else {
            state.message.clear();
            // Both must be set before the first step: each reply is accepted only while the window
            // is busy and the chain number is the one its request was sent under.
            state.busy = true;
            ++state.chain;
            WordTemplateAddSubjects(0, std::vector<std::int32_t>(import.newSubjects.size(), 0));
        }
    }
    ImGui::EndDisabled();
    Record("Open in the layout designer");
    ImGui::SameLine();
    ImGui::BeginDisabled(state.busy);
    if (ImGui::Button("Cancel", ImVec2(110 * f, 0)))
        state.open = false;
    ImGui::EndDisabled();
    Record("Cancel");

    ImGui::End();
}

// [SECTION] The upload chain

void App::WordTemplateAddSubjects(size_t index, std::vector<std::int32_t> numbers)
{
    WordTemplateWindowState& state = wordTemplateWindow;
    const std::vector<std::string>& names = state.import.newSubjects;
    // Goes on to the next ticked subject. With ticks off, on, off, a call with 0 stops at 1 and
    // sends that one; its reply calls again with 2, which runs to 3, the end, and so on to the
    // reload.
    while (index < names.size() && !(index < state.addSubject.size() && state.addSubject[index]))
        ++index;

    const std::uint64_t chain = state.chain;
    // A reply belongs to this run of the chain only while the window is still busy with it.
    auto current = [this, chain] { return wordTemplateWindow.busy && wordTemplateWindow.chain == chain; };

    if (index < names.size()) {
        const std::string name = names[index];
        // Each way the chain can stop clears `busy`, or the window could no longer be closed and
        // its buttons would stay disabled.
        if (!client) {
            state.busy = false;
            state.message = "The subject \"" + name + "\" wasn't added: there's no connection to the school server.";
            return;
        }
        legacy::Request request = NewRequest();
        request.Add("name", name);
        request.Add("bank", "");
        // The numbers travel from step to step inside the completion function, which is mutable so
        // that it can move them on to the next call.
        client->Send("uploadsubject", request.Body(), true,
            [this, current, index, name, numbers = std::move(numbers)](const legacy::Reply& reply) mutable {
                if (!current())
                    return;
                if (reply.ok) {
                    WordTemplateAddSubjects(index + 1, std::move(numbers));
                    return;
                }
                wordTemplateWindow.busy = false;
                wordTemplateWindow.message = "The subject \"" + name + "\" wasn't added: " + reply.error;
            });
        return;
    }

    // With nothing ticked no subject was added, so the school's subjects needn't be read again.
    const bool anyTicked = std::find(state.addSubject.begin(), state.addSubject.end(), true) != state.addSubject.end();
    if (!anyTicked) {
        WordTemplateMapSubjects(std::move(numbers));
        return;
    }
    // The reply to an added subject isn't read for its number, so the numbers are found by name in
    // the reloaded table. If the reload fails the chain stops here, before the entries could be
    // mapped with numbers that are missing.
    ReloadTables({ "getsubjects" }, [this, current, numbers = std::move(numbers)](bool ok) mutable {
        if (!current())
            return;
        if (!ok) {
            wordTemplateWindow.busy = false;
            wordTemplateWindow.message = kSubjectsNotReloadedText;
            return;
        }
        WordTemplateMapSubjects(std::move(numbers));
    });
}

// Joins the two halves of the chain: it finds the numbers of the added subjects, writes them into
// the entries and hands these to the picture step. `numbers` and `newSubjects` go by the same
// index.
void App::WordTemplateMapSubjects(std::vector<std::int32_t> numbers)
{
    WordTemplateWindowState& state = wordTemplateWindow;
    FindNewSubjectNumbers(state.import.newSubjects, state.addSubject, schoolRecord.subjects, numbers);
    // A copy is remapped, so the import keeps its entries as read and another press after a
    // stopped chain starts from them again.
    std::vector<layout::Entry> items = state.import.entries;
    wordlayout::RemapNewSubjects(items, numbers, state.import.newSubjects);
    WordTemplateUploadPictures(0, std::move(items));
}

// Sends the pictures that are ticked, one per call, and opens the layout when none is left. The
// logo and the other pictures each go by their own tick. A picture that can't be read or sent
// becomes a note and the chain goes on, unlike a subject that can't be added, which stops it.
void App::WordTemplateUploadPictures(size_t index, std::vector<layout::Entry> items)
{
    WordTemplateWindowState& state = wordTemplateWindow;
    const std::vector<wordlayout::TemplatePicture>& pictures = state.import.pictures;
    while (index < pictures.size() && !(pictures[index].logo ? state.sendLogo : state.sendPictures))
        ++index;
    if (index >= pictures.size()) {
        OpenWordTemplateLayout(std::move(items));
        return;
    }

    const wordlayout::TemplatePicture& picture = pictures[index];
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // The second decoder is tried only when the first can't read the bytes.
    const bool decoded = DecodeImageBytes(picture.bytes, width, height, pixels)
        || DecodePicture(picture.bytes, width, height, pixels);
    if (!decoded) {
        // The note names only the file: "word/media/image3.emf" becomes "image3.emf", and a path
        // without a slash is used whole.
        const size_t slash = picture.path.rfind('/');
        const std::string file = slash == std::string::npos ? picture.path : picture.path.substr(slash + 1);
        state.import.notes.push_back("The picture " + file
            + " couldn't be read (Word's drawings aren't pictures): add it in Admin > Pictures.");
        WordTemplateUploadPictures(index + 1, std::move(items));
        return;
    }
    const std::uint64_t chain = state.chain;
    // The other pictures must keep the name the import gave them, because the surface's "image"
    // commands refer to them by it. The "logo" command carries no name, so the logo can be named
    // after the layout.
    const std::string name = picture.logo ? layout::CleanName(state.layoutName) + " logo" : picture.name;
    UploadPicturePixels(pixels, width, height, picture.logo ? PictureKind::Logo : PictureKind::Picture, name,
        [this, chain, index, items = std::move(items)](std::int32_t, const std::string& error) mutable {
            // The same test as for the subjects: a reply from an earlier run, or one arriving when
            // the window is no longer busy, does nothing.
            if (!wordTemplateWindow.busy || wordTemplateWindow.chain != chain)
                return;
            if (!error.empty())
                wordTemplateWindow.import.notes.push_back("A picture wasn't sent: " + error);
            WordTemplateUploadPictures(index + 1, std::move(items));
        });
}

// The chain's last step, also called straight from the button when everything was sent before. It
// replaces the designer's draft with the new layout, and so first makes sure that the draft has no
// unsaved changes.
void App::OpenWordTemplateLayout(std::vector<layout::Entry> items)
{
    WordTemplateWindowState& state = wordTemplateWindow;
    // The designer may have been given a layout, and changes to it, while the chain was out:
    // those changes are never thrown away. What was sent stays sent, and the next press opens
    // the items without sending anything again.
    if (layoutDraft.open && layoutDraft.HasUnsavedChanges()) {
        state.busy = false;
        state.sent = true;
        state.sentItems = std::move(items);
        state.message = kFinishEditingText;
        return;
    }

    // Only the window's flags and the kept items are reset. The import and the layout name stay,
    // as the draft below is made from them.
    state.open = false;
    state.busy = false;
    state.sent = false;
    state.sentItems.clear();

    LayoutDraft draft;
    draft.open = true;
    draft.advanced = true;
    draft.landscape = state.import.landscape;
    draft.name = layout::CleanName(state.layoutName); // a new layout: no id, and unsaved from the start
    draft.advancedItems = std::move(items);
    // The first item is selected, or -1 for none when the template gave no items.
    draft.currentItem = draft.advancedItems.empty() ? -1 : 0;
    draft.scrollPreview = true;
    draft.scrollList = true;
    layoutDraft = std::move(draft);
    layoutsWindow.open = true;

    if (state.usePageSettings) {
        // The import is kept with the opening: it may be gone by the time the window opens.
        OpenLayoutPageSettings([this, import = state.import] {
            FillStyleFromWord(styleWindow.edited, import);
            styleWindow.error = kWordPageSettingsText;
        });
    }
    ShowStatus(kWordLayoutOpenText);
}

}
