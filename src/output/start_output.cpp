// Starting a print or PDF run: the refusals, then on the next frame (outside the menu that
// started it) the folder, save or printer dialog, and the output job; and the progress strip
// that shows the run, offers Stop, and at its end puts the run's message in the status bar
// and opens the PDF.

#include "app/app.h"
#include "platform/desktop_open.h"
#include "platform/file_dialogs.h"
#include "platform/print_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>

namespace qm {

namespace {

// The name a pupil goes by: the known-as name, else the forename, and the surname.
std::string KnownAsName(const Pupil& pupil)
{
    return (pupil.knownAs.empty() ? pupil.forename : pupil.knownAs) + " " + pupil.surname;
}

}

void App::StartOutput(bool pdf, bool allListed, bool booklet)
{
    if (outputJob.running) {
        ShowStatus("Wait for the printing or PDF that's going now (or stop it).");
        return;
    }
    if (openClass.PupilCount() == 0) {
        ShowStatus("There's no one to print.");
        return;
    }
    // The dialogs open on the next frame, once the menu that asked has closed.
    Post([this, pdf, allListed, booklet] { RunOutput(pdf, allListed, booklet); });
}

void App::RunOutput(bool pdf, bool allListed, bool booklet)
{
    // 1. Who is output.
    OutputRequest request = MakeOutputRequest(allListed);
    if (request.pupils.empty())
        return;
    const ClassData& data = request.classData;
    request.mode = pdf ? 0 : 1;

    if (pdf) {
        // 2. Where the PDF goes: a folder for a file each, else one file.
        std::string path;
        if (request.pupils.size() >= 2 && settings.pdf_per_pupil) {
            request.onePerPupil = true;
            path = platform::ChooseFolder("Choose the folder for the PDFs (one for each pupil)");
        } else {
            std::string suggested;
            if (request.pupils.size() == 1)
                suggested = OutputFileName(request.fileNamePattern, data, request.school, request.pupils[0],
                    request.surnameFirst);
            else
                suggested = data.className + " - " + (data.reportSetName.empty() ? std::string("Reports") : data.reportSetName);
            path = platform::ChooseSaveFile("Save the report as a PDF", suggested + ".pdf", "PDF documents", "pdf");
        }
        if (path.empty())
            return;
        request.outputPath = path;
    } else {
        // 3. Printing.
        request.booklet = booklet;
        if (settings.print_copies) {
            std::vector<int> copies;
            for (int pupil : request.pupils) {
                int n = 1;
                if (pupil >= 0 && size_t(pupil) < data.pupils.size())
                    n = std::clamp(int(data.pupils[size_t(pupil)].copies), 1, 99);
                copies.insert(copies.end(), size_t(n), pupil);
            }
            request.pupils = std::move(copies);
        }
        auto pupilAt = [&data](int position) -> const Pupil* {
            return position >= 0 && size_t(position) < data.pupils.size() ? &data.pupils[size_t(position)] : nullptr;
        };
        const Pupil* first = pupilAt(request.pupils.front());
        if (request.pupils.size() == 1 && first)
            request.documentTitle = KnownAsName(*first) + " - " + data.reportSetName;
        else
            request.documentTitle = data.className + " - " + data.reportSetName;
        std::string firstDocument = request.documentTitle;
        if (request.pupils.size() >= 2 && first)
            firstDocument += " - " + KnownAsName(*first);
        std::string error;
        request.printer = platform::ChoosePrinter(firstDocument, int(request.pupils.size()), error);
        if (!request.printer) {
            if (!error.empty())
                ShowStatus(error);
            return;
        }
    }

    // 4.-5. The run.
    outputOpenAfterwards = pdf && request.openAfterwards;
    outputLastRunPdf = pdf;
    (void)outputJob.Start(host, std::move(request));
}

void App::DrawOutputProgress()
{
    // 1.-2. A run that ended: its message, and its file (or their folder) opened.
    OutputJob::Result result = outputJob.TakeResult();
    if (result.finished) {
        ShowStatus(result.message);
        if (result.ok && outputOpenAfterwards && !result.files.empty()) {
            // Paths are UTF-8 and so are the system's own: the folder is the path's own bytes.
            const std::string& first = result.files.front();
            outputOpenedPath = result.files.size() == 1 ? first : std::filesystem::path(first).parent_path().string();
            outputOpening = platform::OpenWithDesktop(outputOpenedPath);
        }
    }

    // 3. The strip while a run goes.
    if (!outputJob.running)
        return;
    const float dpi = host ? host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y - 90 * dpi),
        ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(420 * dpi, 0), ImVec2(420 * dpi, FLT_MAX));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar
        | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing
        | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##output", nullptr, flags)) {
        ImGui::TextUnformatted(outputLastRunPdf ? "Making the PDF..." : "Printing...");
        const int done = outputJob.done;
        const int total = outputJob.total;
        const int t = total >= 2 ? total : 1;
        const std::string overlay = std::to_string(done) + " of " + std::to_string(t) + (t == 1 ? " pupil" : " pupils");
        const float width = std::max(ImGui::GetContentRegionAvail().x - 80 * dpi, 1.0f);
        ImGui::ProgressBar(std::clamp(float(done) / float(t), 0.0f, 1.0f), ImVec2(width, 0), overlay.c_str());
        ImGui::SameLine();
        if (ImGui::Button("Stop", ImVec2(-FLT_MIN, 0)))
            outputJob.stop = true;
    }
    ImGui::End();
    // No frame is asked for here: the job wakes the window when its counters change, and a
    // frame drawn meanwhile would show the same text again.
}

}
