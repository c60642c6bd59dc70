// The AI-access instructions text.

#include "mcp/instructions.h"

namespace qm::mcp {

// Builds the text by putting the program's name into the first sentence of a fixed wording, then
// limits the length, so the same name gives the same text on each call and nothing is kept between
// calls.
std::string InstructionsText(std::string_view programName)
{
    std::string text = "This is " + std::string(programName)
        + ", a program teachers use to write school reports. The open class has pupils, numbered from 1, and each "
          "pupil's report has sections, numbered from 1 (English, Maths...). Start with info_class (the pupils, the "
          "sections and what's selected), then info_pupil and info_report for one pupil's sections and text."
          "\n\n"
          "Write report text with section_set_text or section_append. Write it in the program's markup, not with "
          "names and pronouns, so it reads right for each pupil: [name] for the pupil's name, and [He/She], "
          "[he/she], [his/her], [him/her], [himself/herself] for pronouns (the case you write is the case printed). "
          "For example: \"[name] has worked hard this year and [he/she] reads widely.\" Pupils' names may be hidden "
          "from you and shown as \"Pupil 3\": never write \"Pupil 3\" in a report; write [name]."
          "\n\n"
          "Mark a section finished with section_finish once it's done. Look at the result with view_report: it "
          "gives the page as the teacher will print it, so check the text fits and reads well. Read-only classes "
          "can't be changed. Every change can be undone by the teacher; changes made close together are one undo "
          "step.";
    // The limit counts bytes and cuts from the end: a text of 2100 bytes would keep its first 2047
    // and lose the last 53. Wording added above, or a longer program name, therefore puts the
    // closing advice on read-only classes and undo at risk first.
    if (text.size() > kMostInstructionsBytes)
        text.resize(kMostInstructionsBytes);
    return text;
}

}
