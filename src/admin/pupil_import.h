#pragma once
// What the Import pupils window and its CSV wizard hold while they are open: the list of rows
// read from the sources, the queue of rows still to send and what the import did so far; and
// the wizard's file, its table, the column matches and the school's saved formats.

#include "import/csv_formats.h"
#include "import/import_list.h"
#include "import/pupil_rows.h"
#include "import/pupil_table.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qm {

struct PupilImportState {
    bool open = false;
    bool importing = false;
    bool askAboutUpns = false;    // "Pupils without a UPN" opens
    bool placed = false;          // centred and sized once it opens
    bool toFront = false;         // brought to the front on the next frame
    std::int32_t pastedClass = 0; // class for pasted names; 0 "(choose later)"
    std::vector<import::ImportRow> rows;
    std::deque<size_t> queue;     // indexes into rows still to send, in list order
    std::vector<size_t> done;     // indexes sent successfully in this run
    int added = 0;
    int updated = 0;
    int processed = 0;
    std::string lastError;
    std::string message;
    std::uint64_t run = 0;        // the import whose replies are awaited; a reply of another is dropped
};

struct CsvWizardState {
    bool open = false;
    bool noHeadings = false;
    bool openSavePopup = false;
    bool toFront = true;
    bool placed = false;
    std::string text;
    std::string fileName;
    import::CsvTable table;
    import::ColumnMap map;
    int chosen = -1;              // the chosen saved format; -1 "Guessed from the file"
    std::vector<import::CsvFormat> formats;
    import::PupilRows preview;
    std::string name;             // the "Save format" popup's name field, at most 63 bytes
    std::string message;
};

}
