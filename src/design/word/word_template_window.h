#pragma once
// The window "A layout from a Word template" (held in qm::App as wordTemplateWindow): what the
// import of a .docx found, the subjects to add to the school, the pictures to send and the
// page settings to give the layout, and the pieces of it that need no window. The window and
// its upload chain are in word_template_window.cpp.

#include "design/word/word_records.h"
#include "page/layout_entries.h"
#include "page/style.h"
#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The window's state, one for the whole run; a new import replaces all of it.
struct WordTemplateWindowState {
    bool open = false;
    bool busy = false;                   // subjects are being added or pictures sent
    std::string path;                    // the chosen .docx file
    std::string layoutName;              // as typed; starts as the import's name
    std::string message;                 // the message line, red
    wordlayout::ImportState import;
    // What the window draws of the import, made once when it is taken (TakeWordImport): the
    // items, pictures and page settings don't change while the window shows them.
    std::vector<std::string> foundLines; // WordFoundLines
    std::string pageSettingsText;        // WordPageSettingsText; empty without "Page settings"
    bool hasLogoPicture = false;         // one of the pictures stands for the school's logo
    std::string otherPicturesLabel;      // OtherPicturesLabel; empty without other pictures
    std::vector<bool> addSubject;        // one tick per name of import.newSubjects
    bool sendPictures = true;            // the pictures that aren't the logo
    bool sendLogo = false;               // the logo picture, as the school's logo
    bool usePageSettings = true;         // the layout gets its own page settings
    // Once the subjects and pictures have gone to the school the chain isn't run again: the
    // items it made wait here for the layout designer to be free (a layout edited meanwhile
    // with unsaved changes is never replaced).
    bool sent = false;
    std::vector<layout::Entry> sentItems;
    // Each run of the chain gets a new number; a reply that comes back to a window replaced
    // or closed meanwhile (a new import, signing out) finds another number and does nothing.
    std::uint64_t chain = 0;
};

/// The texts of the chosen file and the window, for the code and its tests.
inline constexpr const char* kWordFileUnreadableText = "The file couldn't be opened.";
inline constexpr const char* kNotWordDocumentText =
    "It isn't a Word document this can read (a .docx; an older .doc can be saved as .docx from Word).";
inline constexpr const char* kFinishEditingText = "Finish the layout being edited first (save or cancel it).";
inline constexpr const char* kSubjectsNotReloadedText = "The subjects were added but couldn't be loaded again: try again.";
inline constexpr const char* kWordPageSettingsText =
    "Filled in from the Word template for this layout: check, then OK (or Cancel to use the school's).";
inline constexpr const char* kWordLayoutOpenText =
    "The layout from the Word template is open in the layout designer: check it, then Save.";

/// Unpacks a .docx's bytes into its entries by name, the first of a name kept; false when the
/// bytes aren't a ZIP whose every entry can be read.
[[nodiscard]] bool ReadWordPackage(std::string_view bytes, wordlayout::Package& package);

/// The file's name without its folders and its last extension.
[[nodiscard]] std::string WordTemplateStem(const std::string& path);

/// The lines under "Found": the subjects, and the grids, custom surfaces and page breaks when
/// the items hold any.
[[nodiscard]] std::vector<std::string> WordFoundLines(const wordlayout::ImportState& import);

/// The label of the check box that sends the `count` pictures that aren't the logo.
[[nodiscard]] std::string OtherPicturesLabel(int count);

/// The page-settings summary: paper, margins in centimetres, the two fonts.
[[nodiscard]] std::string WordPageSettingsText(const wordlayout::ImportState& import);

/// Whether the window shows its "Page settings" part.
[[nodiscard]] bool ShowsWordPageSettings(const wordlayout::ImportState& import);

/// The school's numbers of the ticked new subjects: for name i, the largest number above 0 of
/// a school subject of that name (letter case of A to Z aside); 0 for a name unticked or not
/// found. `numbers` has one entry per name and is only raised.
void FindNewSubjectNumbers(const std::vector<std::string>& names, const std::vector<bool>& ticks,
    const std::vector<legacy::Subject>& subjects, std::vector<std::int32_t>& numbers);

/// Takes a new import into the window's state: the import itself and the texts drawn of it.
void TakeWordImport(WordTemplateWindowState& state, wordlayout::ImportState import);

/// Fills a layout's page style from the import: paper, the margins and distances it gave,
/// the page headers and footers, and the report and title fonts.
void FillStyleFromWord(page::Style& style, const wordlayout::ImportState& import);

}
