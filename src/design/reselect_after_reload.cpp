// Opening the open class again after the school's data changed (a layout saved, a table read
// again), so that the change reaches the pupils' sections, with the same pupil and section
// chosen as before where they are still there.

#include "app/app.h"
#include "page/open_class_layout.h"

namespace qm {

void App::ReselectAfterReload()
{
    // The demonstration school's class is made from built-in data: nothing to read again.
    if (!signedInToSchool)
        return;
    // Nothing typed is lost to the class being made again: the pending typing becomes its undo
    // step now, in the class it was typed in, and OpenClass keeps every changed section
    // (pending.dat) and puts it back into the new class's sections, still changed, so that it
    // is sent as before.
    FlushTyping();
    std::int32_t pupilId = 0;
    bool hadPupil = currentPupil >= 0 && currentPupil < openClass.PupilCount();
    if (hadPupil)
        pupilId = openClass.pupils[size_t(currentPupil)].id;
    const int section = currentSection;

    OpenClass(openClass.classId, openClass.reportSetId);

    if (!hadPupil)
        return;
    for (int i = 0; i < openClass.PupilCount(); ++i) {
        if (openClass.pupils[size_t(i)].id == pupilId) {
            currentPupil = i;
            break;
        }
    }
    if (currentPupil < 0 || currentPupil >= openClass.PupilCount())
        return;
    if (section >= 0 && section < int(PupilLayout(openClass, currentPupil).sections.size()))
        currentSection = section;
}

}
