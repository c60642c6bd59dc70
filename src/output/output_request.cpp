// Gathering an output run's request on the UI thread: copies of the open class, the school
// header, the settings it needs, the titles table and the ready pictures.

#include "app/app.h"

namespace qm {

OutputRequest App::MakeOutputRequest(bool allListed)
{
    OutputRequest request;
    request.classData = openClass;
    request.school = school;
    request.surnameFirst = settings.surname_first;
    request.leaveOutEmpty = settings.print_skip_blank;
    request.spareBlank = settings.print_spare_blank;
    request.pages = settings.print_pages;
    request.rotateLandscape = settings.print_rotate_landscape;
    request.placeholderPicture = "demo";
    request.translations = titles;
    request.producer = "Slatewise";
    // The settings loader keeps pdf_dpi to 127, 254 or 508.
    request.dpi = float(settings.pdf_dpi);
    request.jpeg = settings.pdf_jpeg;
    request.openAfterwards = settings.pdf_open;
    request.pupils = allListed ? PupilOrder() : SelectedPupils();
    // Pictures still on their way, or that failed, stay out: layout measures the placeholder
    // in their place and rendering leaves them out.
    for (const auto& [id, entry] : pictureCache) {
        if (entry.state == 1 && entry.image)
            request.pictures[id] = entry.image;
    }
    return request;
}

}
