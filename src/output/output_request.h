#pragma once
// Everything one print, PDF or e-mail run needs, gathered on the UI thread
// (qm::App::MakeOutputRequest) and then moved into the worker that carries the run out. The
// request holds copies, never references into the program object, so the teacher can go on
// editing while the pages are rendered; the decoded pictures are shared, read-only, with the
// picture cache. Moved, never copied.

#include "platform/print_job.h"
#include "school/class_data.h"
#include "text/translations.h"
#include "writing/decoded_image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {

struct OutputRequest {
    OutputRequest() = default;
    OutputRequest(OutputRequest&&) noexcept = default;
    OutputRequest& operator=(OutputRequest&&) noexcept = default;
    OutputRequest(const OutputRequest&) = delete;
    OutputRequest& operator=(const OutputRequest&) = delete;

    int mode = 0;                  // 1 sends the pages to a printer; anything else writes PDF files
    ClassData classData;           // a full copy of the open class
    SchoolInfo school;             // a copy of the school header
    std::vector<int> pupils;       // positions in classData's pupil list, in output order; a
                                   //   position may stand several times in a row (copies)
    bool surnameFirst = true;      // pupils' names are written "Surname, Forename"
    bool leaveOutEmpty = false;    // subjects with nothing written are not laid out
    bool spareBlank = false;       // printing: an odd number of pages gets one blank page more
    bool booklet = false;          // printing: two pages to a side of a folded sheet
    std::string pages;             // every pupil's page list; empty: every page
    bool rotateLandscape = true;   // printing: landscape pages turned onto portrait paper
    std::string documentTitle;     // the name of the printer documents
    std::string placeholderPicture = "importqm"; // measured in place of a missing picture
    Translations translations;      // the titles table
    std::string producer;          // the PDF producer
    std::string outputPath;        // the PDF file, or the folder of one PDF per pupil (UTF-8)
    bool onePerPupil = false;      // PDF: one file per pupil in the output folder
    std::string fileNamePattern = "[upn] - [name] - [report]"; // markup of a pupil's file name
    float dpi = 254;               // dots per inch of the rendered pages
    bool jpeg = false;             // PDF pages stored as JPEG (quality 90) instead of lossless
    bool openAfterwards = true;    // open the PDF (or its folder) when the run has succeeded
    std::unique_ptr<platform::PrintJob> printer;  // the printer job of a printer run
    std::map<std::int32_t, std::shared_ptr<const render::Image>> pictures; // decoded, by picture id
};

}
