// The view_report picture: one page of a pupil's report drawn exactly as it prints, for an AI
// to look at, with the pupil's names and portrait hidden unless names are shown to AIs.

#include "app/app.h"

#include "ai/pupil_names.h"
#include "foundation/png_writer.h"
#include "output/output_job.h"
#include "page/open_class_layout.h"
#include "page/style.h"
#include "writing/report_pictures.h"

#include <algorithm>

namespace qm {

bool App::ViewReportTool(int pupilIndex, int pageIndex, int width, std::string& png, std::string& caption,
                         std::string& error)
{
    png.clear();
    caption.clear();
    error.clear();
    if (screen != 4) {
        error = "Nobody is signed in yet.";
        return false;
    }
    const int count = openClass.PupilCount();
    if (count == 0) {
        error = "There are no pupils in this class.";
        return false;
    }
    if (pupilIndex < 0 || pupilIndex >= count) {
        error = "There's no pupil " + std::to_string(int64_t(pupilIndex) + 1) + ": the class has " + std::to_string(count) + ".";
        return false;
    }
    width = std::clamp(width, 200, 2048);

    OutputRequest request = MakeOutputRequest(true);
    request.pupils = { pupilIndex };
    if (!settings.mcp_show_names) {
        // Only the request's copy changes: the open class keeps its names, texts and pictures.
        Pupil& pupil = request.classData.pupils[size_t(pupilIndex)];
        // Every picture of this pupil stays off the page: the portrait and the photo of the
        // pupil's class, which shows the pupils' faces.
        const ReportPictures pictures = MakeReportPictures(request.classData);
        for (const char* key : { "portrait", "classphoto" }) {
            std::int32_t index = render::PictureIndex(pictures, key, &pupil);
            if (index > 0)
                request.pictures.erase(index);
        }
        pupil.image = 0;
        pupil.classPhoto = 0;
        if (size_t(pupilIndex) < request.classData.reports.size()) {
            for (Section& section : request.classData.reports[size_t(pupilIndex)].sections)
                section.text = ai::HidePupilNames(openClass.pupils, section.text);
        }
        pupil.forename = "Pupil";
        pupil.surname = std::to_string(pupilIndex + 1);
        pupil.knownAs.clear();
        // The other personal fields a layout can print go too.
        pupil.upn.clear();
        pupil.dob.clear();
    }

    const OpenLayout& layout = PupilLayout(request.classData, pupilIndex);
    page::Paper paper = page::FindPaper(page::StyleWithOverrides(request.classData.style, layout.parts).paper);
    int across = layout.landscape ? paper.height : paper.width;
    float scale = across > 0 ? float(width) / float(across) : 0.0f;

    render::Bitmap bitmap;
    int pages = 0;
    if (scale <= 0 || !RenderReportPage(request, pupilIndex, pageIndex, scale, pageFonts, bitmap, pages)) {
        if (pages < 1)
            error = "The report couldn't be drawn.";
        else
            error = "The report has " + std::to_string(pages) + " page" + (pages == 1 ? "" : "s")
                + ": ask for page 1 to " + std::to_string(pages) + ".";
        return false;
    }

    const Pupil& shown = request.classData.pupils[size_t(pupilIndex)];
    // A pupil without a surname is named by the forename alone, with no blank after it.
    std::string name = shown.surname.empty() ? shown.forename : shown.forename + " " + shown.surname;
    caption = "Page " + std::to_string(pageIndex + 1) + " of " + std::to_string(pages) + " of " + name
        + "'s report (pupil " + std::to_string(pupilIndex + 1) + "), " + std::to_string(bitmap.width) + " by "
        + std::to_string(bitmap.height) + " pixels, as it prints.";
    // The quick writer: the picture is made for each look an AI takes.
    if (!WritePngRgb(bitmap.width, bitmap.height,
            std::string_view(reinterpret_cast<const char*>(bitmap.pixels.data()), bitmap.pixels.size()), png))
        png.clear();
    return true;
}

}
