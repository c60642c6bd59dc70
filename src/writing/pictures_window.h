#pragma once
// The administrator's Pictures window: its state (held in qm::App as picturesWindow) and the
// pieces of its list that need no window: which pictures are listed, their sort keys, what a
// click or Shift/Ctrl+click does to the selection, and the texts the window shows. The window
// itself is App::DrawPicturesAdmin (writing/pictures_window.cpp).

#include "app/host.h"
#include "school/school_records.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A picture file loaded into the form but not yet sent: the encoded file (PNG or JPEG, from
/// EncodePicture), its size and the texture made from its pixels.
struct LoadedPictureFile {
    std::string bytes;
    int width = 0;
    int height = 0;
    TextureHandle texture = nullptr;
};

/// The Pictures window's state, made fresh each time the Admin menu opens it.
struct PicturesWindowState {
    bool open = false;
    bool adding = false;                   // the form holds a new picture not yet on the server
    bool busy = false;                     // a save or a delete chain is under way
    bool openDeleteConfirmation = false;   // set by Delete; the popup opens on the next draw
    std::int32_t selectedId = 0;           // the picture in the form; 0 for none
    int kindFilter = 0;                    // 0 every kind, k + 1 for PictureKind k
    std::int32_t rangeAnchor = 0;          // where Shift+click runs start from
    std::vector<std::int32_t> selection;   // in the order the ids were added
    std::vector<std::int32_t> deleteQueue; // still to delete, first first
    int deletedCount = 0;                  // deleted by the running chain
    std::string failures;                  // "name (reason), ..." of the running chain
    char find[64] = {};                    // the find text (at most 63 bytes)
    legacy::Image form;                    // the record being edited
    LoadedPictureFile loaded;              // a file loaded (or tidied) and not yet sent
    std::string status;                    // the line above the buttons

    // "Used by" of every picture the school's tables name, worked out once for each version
    // of the tables (SchoolRecord::generation) rather than for every row of every frame.
    std::uint64_t usedByGeneration = ~std::uint64_t(0);
    std::map<std::int32_t, std::string> usedBy;
};

/// The word of a picture kind in the list: "Picture", "Logo", "Signature", "Portrait"; "?"
/// for any other value.
[[nodiscard]] const char* PictureKindName(int kind);

/// "Used by" of every picture the school uses, by id: the school's logo, then each teacher's
/// signature (the full name, or the login, and "'s signature"), each class's photo, then the
/// count of pupils' portraits ("1 pupil's portrait", "3 pupils' portraits"), joined by ", ".
[[nodiscard]] std::map<std::int32_t, std::string> PicturesUsedBy(const legacy::SchoolRecord& school);

/// The positions in `images` of the pictures listed: of the kind filter's kind (0 every kind,
/// k + 1 for kind k) and whose name holds `find` ignoring ASCII letter case.
[[nodiscard]] std::vector<size_t> ListedPictures(const std::vector<legacy::Image>& images, int kindFilter, std::string_view find);

/// Sort keys of the list's columns: 0 Name (the name in lower case), 1 Kind (the kind's digit,
/// then the name), 2 Used by (the "Used by" text, the byte 1, then the name), all lower case
/// in ASCII.
[[nodiscard]] std::string PictureSortKey(const legacy::Image& image, int column, const std::string& usedBy);

/// What a click on listed row `row` does to the selection (steps before the form follows it):
/// a selection of fewer than 2 ids first becomes the selected id alone (or nothing); with
/// Shift the run from the anchor's row (its last place; the clicked row when the anchor isn't
/// listed) to the clicked row is added, to what was selected only with Ctrl too, and the
/// anchor stays; with Ctrl alone the id is taken out or added at the end; else it becomes the
/// whole selection. Without Shift the clicked id becomes the anchor. `listed` holds the ids
/// in the order they are shown.
void ClickPictureRow(PicturesWindowState& state, const std::vector<std::int32_t>& listed, size_t row, bool shift, bool ctrl);

/// The dimmed summary of the kinds selected: "3 pictures, 1 logo", counts in kind order.
[[nodiscard]] std::string PictureKindsSummary(const std::vector<int>& kinds);

/// The Delete button's label for a delete set of `count`: "Delete###del", or "Delete 3###del".
[[nodiscard]] std::string DeleteButtonLabel(size_t count);

/// The confirmation's lines of pictures in use: "name: used by", for each picture of the set
/// that something uses, in the set's order.
[[nodiscard]] std::vector<std::string> InUseLines(const std::vector<legacy::Image>& images,
    const std::vector<std::int32_t>& ids, const std::map<std::int32_t, std::string>& usedBy);

/// The confirmation's bullets of those lines: the first 8, then "and 2 more" for the rest.
[[nodiscard]] std::vector<std::string> InUseBullets(const std::vector<std::string>& lines);

}
