// The record windows' shared state and the grade rows.

#include "admin/admin_form.h"

#include "app/app.h"
#include "writing/picture_upload.h"

#include <algorithm>

namespace qm {

// Turns the grades text into rows in one pass, with EncodeGradeRows as its counterpart for
// writing. Every break ends a row, so "1A=5\r0B=6\r" first gives A, B and a blank row, and the
// check after the loop drops that last one. CR followed by LF counts as two breaks and leaves a
// blank row between.
std::vector<GradeRow> ReadGradeRows(std::string_view text)
{
    std::vector<GradeRow> rows;
    size_t at = 0;
    while (true) {
        const size_t end = text.find_first_of("\r\n", at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        GradeRow& row = rows.emplace_back();
        if (!line.empty()) {
            row.on = line[0] == '1';
            line.remove_prefix(1);
        }
        const size_t equals = line.find('=');
        // Without "=" the text is all values: "1A" becomes a row that is on, with no name and
        // values "A".
        if (equals == std::string_view::npos) {
            row.values = std::string(line);
        } else {
            row.name = std::string(line.substr(0, equals));
            row.values = std::string(line.substr(equals + 1));
        }
        if (end == std::string_view::npos)
            break;
        // This may equal the text's length after a final break; the next pass then reads an empty
        // line and ends.
        at = end + 1;
    }
    // An empty text is no rows, and a text ended by a line break has no row after it.
    if (!rows.empty() && !rows.back().on && rows.back().name.empty() && rows.back().values.empty()
        && (text.empty() || text.back() == '\r' || text.back() == '\n'))
        rows.pop_back();
    return rows;
}

std::string EncodeGradeRows(const std::vector<GradeRow>& rows)
{
    size_t count = rows.size();
    // Only trailing blanks go; a blank row between filled ones is written as "0=" so later rows
    // keep their positions.
    while (count > 0 && !rows[count - 1].on && rows[count - 1].name.empty() && rows[count - 1].values.empty())
        --count;
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        std::string name = rows[i].name;
        std::string values = rows[i].values;
        // The reader splits at the first "=", so only the name must lose it; values such as "x=y"
        // survive.
        std::erase_if(name, [](char c) { return c == '=' || c == '\r' || c == '\n'; });
        std::erase_if(values, [](char c) { return c == '\r' || c == '\n'; });
        text += rows[i].on ? '1' : '0';
        text += name;
        text += '=';
        text += values;
        text += '\r';
    }
    return text;
}

void OpenAdminWindow(App& app, int window)
{
    // The count lives outside the form, which is replaced whole, so no two openings share a
    // number.
    static std::uint64_t openings = 0;
    app.adminForm = AdminForm();
    app.adminForm.window = window;
    app.adminForm.opening = ++openings;
    app.adminForm.access.past = "*";
    app.adminMessage.clear();
    if (window == kAdminSchool) {
        app.adminForm.details = app.schoolRecord.details;
        app.adminForm.grades = ReadGradeRows(app.adminForm.details.grades);
        app.adminForm.grades.resize(kGradeRowCount);
    }
}

// `field` is called only when the reply arrives, so it picks the number from the form as it is
// then. `app` is held by reference and must outlive the upload.
void UploadDroppedPicture(App& app, const std::string& path, PictureKind kind, const std::string& name,
    std::int32_t& (*field)(AdminForm&), std::string doneMessage)
{
    app.adminMessage = "Sending the picture...";
    // The picture goes to the record it was dropped on, not to one chosen since.
    const std::uint64_t opening = app.adminForm.opening;
    const std::int32_t chosen = app.adminForm.chosenId;
    const bool adding = app.adminForm.adding;
    UploadPictureFile(app, path, kind, name,
        [&app, opening, chosen, adding, field, doneMessage = std::move(doneMessage)](std::int32_t id, const std::string& error) {
            AdminForm& form = app.adminForm;
            if (form.opening != opening)
                return;
            if (id == 0) {
                app.adminMessage = "The picture wasn't added: " + error + ".";
                return;
            }
            // Both are compared because the chosen id alone doesn't say whether the form holds a
            // new record. Only the form changes here; the record isn't saved.
            if (form.chosenId == chosen && form.adding == adding)
                field(form) = id;
            app.adminMessage = doneMessage;
        });
}

}
