/*
 * Decodes and parses the XML, steps down from the root to the pupil elements, and makes one row of
 * each, asking CtfValue for every value. PlaceInClass sees only the row and the school's classes,
 * so the row's texts must be filled before it runs. Any failure on the way down returns at once
 * with just the error set. The counts are made once, after the last row.
 */
#include "import/ctf.h"

#include "foundation/text.h"
#include "import/csv_read.h"
#include "import/pupil_values.h"

namespace qm::import {

namespace {

// The first direct child named `name` (lower-case), whatever the case the file writes it in.
const xml::Node* FindChild(const xml::Node& node, std::string_view name)
{
    for (const xml::Node& child : node.children) {
        if (EqualsIgnoringCase(child.name, name))
            return &child;
    }
    return nullptr;
}

}

std::string CtfValue(const xml::Node& pupil, const xml::Node* basicDetails, std::string_view name)
{
    if (const xml::Node* own = FindChild(pupil, name)) {
        std::string value = TrimSpace(own->text);
        if (!value.empty())
            return value;
    }
    if (basicDetails) {
        if (const xml::Node* detail = FindChild(*basicDetails, name))
            return TrimSpace(detail->text);
    }
    return {};
}

PupilRows ReadCtf(std::string_view bytes, const std::vector<legacy::Form>& classes)
{
    PupilRows result;
    // The foundation's reader refuses elements nested deeper than xml::kMaxDepth, so no
    // file can make the tree too deep to free.
    xml::Node root;
    std::string error;
    if (!xml::Parse(DecodeText(bytes), root, &error)) {
        result.error = "The CTF file couldn't be read: " + error + ".";
        return result;
    }
    const xml::Node* file = FindChild(root, "ctfile");
    if (!file) {
        result.error = "This isn't a CTF file (it has no CTfile section).";
        return result;
    }
    const xml::Node* pupils = FindChild(*file, "ctfpupildata");
    if (!pupils) {
        result.error = "The CTF file has no pupils in it.";
        return result;
    }
    const SchoolClasses schoolClasses(classes);
    for (const xml::Node& pupil : pupils->children) {
        if (!EqualsIgnoringCase(pupil.name, "pupil"))
            continue;
        const xml::Node* details = FindChild(pupil, "basicdetails");
        const auto value = [&](std::string_view name) { return CtfValue(pupil, details, name); };
        PupilRow row;
        row.upn = ToUpper(value("upn"));
        row.forename = value("forename");
        row.knownas = value("knownas");
        // Three names are tried in turn: knownas, then preferredforename, and further down the
        // forename, which must have been read by then.
        if (row.knownas.empty())
            row.knownas = value("preferredforename");
        row.surname = value("surname");
        std::string pronouns;
        // The first of these elements with any text ends the search, even if PronounsFromText then
        // makes nothing of that text.
        for (std::string_view name : { "gender", "sex", "pronouns", "pronoun" }) {
            pronouns = value(name);
            if (!pronouns.empty())
                break;
        }
        row.pronouns = PronounsFromText(pronouns);
        row.dob = ParseDate(value("dob"));
        row.classText = value("reggroup");
        row.yearText = value("ncyearactual");
        row.email = value("email");
        if (row.knownas.empty())
            row.knownas = row.forename;
        // A pupil without a forename is dropped silently and isn't counted, so a file can give no
        // rows and still no error. A known-as name doesn't stand in for the forename here.
        if (row.forename.empty())
            continue;
        PlaceInClass(row, schoolClasses);
        GuessMissingPronouns(row);
        result.rows.push_back(std::move(row));
    }
    CountRows(result);
    return result;
}

}
