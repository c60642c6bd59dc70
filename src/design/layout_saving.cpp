// The school-server operations on layouts, and loading a layout into the draft:
//
//   ReloadProfiles(done)    "getprofiles" -> the list replaced, the reply kept for offline
//                           starts, the offline copy written, the open class opened again
//   SetLayoutHidden(id, h)  "uploadprofile" with the name marked "!" or bare -> ReloadProfiles
//   HideLayouts(ids)        "uploadprofile" for the last id, its reply -> HideLayouts(rest)
//                           ... none left -> ReloadProfiles, once
//   DeleteLayout(id)        refused while a class, a pupil or a loaded report uses it, else
//                           "deleteprofile" -> ReloadProfiles
//   SaveLayout()            "uploadprofile" of the draft ("old" only for a layout that has an
//                           id) -> ReloadProfiles -> the editor closed, or left open saying
//                           so when the draft was changed while the save was out
//   OpenLayoutEditor(id, c) a fresh draft from the layout's record (or a new layout)
//
// The server keeps no hidden flag for a layout: a hidden layout's name is stored with a
// leading "!", so every write sends the name marked or bare. Everything runs on the UI thread;
// the replies arrive in later frames, and the window's busy flag and the draft's saving flag
// are plain members. Whether the user may change layouts is the school server's decision; the
// window only shows itself to the administrator.

#include "design/layouts_window.h"

#include "app/app.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qm {

namespace {

constexpr const char* kNotChangedText = "The layout couldn't be changed: ";
constexpr const char* kNotDeletedText = "The layout couldn't be deleted: ";
constexpr const char* kNotHiddenText = "A layout couldn't be hidden: ";
constexpr const char* kNotSavedText = "The layout wasn't saved: ";
constexpr const char* kNoNameText = "The layout's name needs at least one letter or number.";
constexpr const char* kNotReloadedText = "Saved, but the layouts couldn't be reloaded: use Refresh.";
constexpr const char* kChangedSinceText = "Saved as it was when Save was pressed: the changes made since aren't saved yet.";

// The "uploadprofile" request that writes `layout` back as it is stored, hidden or not.
legacy::Request HideRequest(const App& app, const legacy::Profile& layout, bool hidden)
{
    legacy::Request request = app.NewRequest();
    request.AddNumber("old", layout.id);
    request.Add("name", MarkedLayoutName(layout.name, hidden));
    request.Add("sectionlist", layout.sectionList);
    request.AddNumber("advanced", layout.advanced);
    request.AddNumber("orientation", layout.orientation);
    return request;
}

// A number no save of a draft has had before in this run: a save's replies act on the draft
// only while it is still the one that save is out for.
std::uint64_t NextLayoutSaveNumber()
{
    static std::uint64_t s_last = 0;
    return ++s_last;
}

bool HasLetterOrDigit(const std::string& text)
{
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;
    }
    return false;
}

}

void App::ReloadProfiles(std::function<void(bool)> done)
{
    if (!client) {
        // No connection was ever made (the demonstration school): nothing can be read.
        if (done)
            done(false);
        return;
    }
    client->Send("getprofiles", NewRequest().Body(), false, [this, done = std::move(done)](const legacy::Reply& reply) {
        if (reply.ok) {
            // The list, and the reply replayed at an offline start.
            KeepTableReply("getprofiles", reply);
            SaveOfflineCopy();
            ReselectAfterReload();
        }
        if (done)
            done(reply.ok);
    });
}

void App::SetLayoutHidden(std::int32_t id, bool hidden)
{
    LayoutsWindowState& state = layoutsWindow;
    const legacy::Profile* layout = FindLayout(schoolRecord.profiles, id);
    if (!layout)
        return;
    if (!client) {
        state.message = kNotChangedText + std::string(legacy::kNoReplyText);
        return;
    }
    state.busy = true;
    client->Send("uploadprofile", HideRequest(*this, *layout, hidden).Body(), true, [this](const legacy::Reply& reply) {
        LayoutsWindowState& state = layoutsWindow;
        if (!reply.ok) {
            state.busy = false;
            state.message = kNotChangedText + reply.error;
            return;
        }
        ReloadProfiles([this](bool) {
            layoutsWindow.busy = false;
            layoutsWindow.message.clear();
        });
    });
}

void App::HideLayouts(std::vector<std::int32_t> ids)
{
    LayoutsWindowState& state = layoutsWindow;
    // 2. The last first; ids no layout has any more are passed over.
    while (!ids.empty()) {
        const std::int32_t id = ids.back();
        ids.pop_back();
        const legacy::Profile* layout = FindLayout(schoolRecord.profiles, id);
        if (!layout)
            continue;
        if (!client) {
            state.message = kNotHiddenText + std::string(legacy::kNoReplyText);
            continue;
        }
        // 3-4. One request at a time: the next goes from this one's reply, failed or not.
        state.busy = true;
        client->Send("uploadprofile", HideRequest(*this, *layout, true).Body(), true,
            [this, rest = std::move(ids)](const legacy::Reply& reply) mutable {
                if (!reply.ok)
                    layoutsWindow.message = kNotHiddenText + reply.error;
                HideLayouts(std::move(rest));
            });
        return;
    }

    // 1. None left: the layouts read again, once; the message stays as the chain left it.
    if (!client) {
        state.busy = false;
        return;
    }
    state.busy = true;
    ReloadProfiles([this](bool) { layoutsWindow.busy = false; });
}

void App::DeleteLayout(std::int32_t id)
{
    LayoutsWindowState& state = layoutsWindow;
    // 1-3. Refused while anything uses it, hidden classes included.
    for (const legacy::Form& form : schoolRecord.forms) {
        if (ClassUsesLayout(form, id)) {
            state.message = "The class \"" + form.name + "\" uses this layout: give it another first, or hide the layout instead.";
            return;
        }
    }
    for (const legacy::Student& pupil : schoolRecord.students) {
        if (pupil.profile == id) {
            state.message = "Some pupils have this layout of their own: change theirs first, or hide it instead.";
            return;
        }
    }
    for (const legacy::Document& document : schoolRecord.documents) {
        if (document.profile == id) {
            state.message = "Reports use this layout: hide it instead.";
            return;
        }
    }

    // 4-5. The request, then the list read again.
    if (!client) {
        state.message = kNotDeletedText + std::string(legacy::kNoReplyText);
        return;
    }
    legacy::Request request = NewRequest();
    request.AddNumber("old", id);
    state.busy = true;
    client->Send("deleteprofile", request.Body(), true, [this](const legacy::Reply& reply) {
        LayoutsWindowState& state = layoutsWindow;
        if (!reply.ok) {
            state.busy = false;
            state.message = kNotDeletedText + reply.error;
            return;
        }
        state.selectedId = -1;
        ReloadProfiles([this](bool) {
            layoutsWindow.busy = false;
            layoutsWindow.message.clear();
        });
    });
}

void App::OpenLayoutEditor(std::int32_t id, bool copy)
{
    // 1. Unsaved changes are never dropped without asking: the editor asks, and the layout is
    // chosen again afterwards.
    if (layoutDraft.open && layoutDraft.HasUnsavedChanges()) {
        layoutDraft.askDiscard = true;
        return;
    }

    // 2-4. A fresh draft, from the layout's record.
    LayoutDraft draft;
    draft.open = true;
    draft.copy = copy;
    if (id == 0) {
        draft.boxStyle = 1;
        draft.simpleItems.push_back(layout::NewFrontEntry());
    } else {
        for (const legacy::Profile& layout : schoolRecord.profiles) {
            if (layout.id != id)
                continue;
            draft.name = copy ? layout.name + " clone" : layout.name;
            draft.id = copy ? 0 : layout.id;
            draft.hidden = copy ? false : layout.hidden;
            draft.advanced = layout.advanced != 0;
            draft.landscape = layout.orientation != 0;
            draft.advancedItems.clear();
            draft.simpleItems.clear();
            if (draft.advanced) {
                draft.advancedItems = layout::ParseEntries(layout.sectionList);
            } else {
                layout::SimpleLayout simple = layout::ParseLayoutFile(layout.sectionList);
                draft.boxStyle = simple.frame;
                draft.simpleItems = std::move(simple.entries);
            }
        }
    }

    // 5-7. A copy and a new layout count as unsaved from the start.
    if (id != 0 && !copy && draft.id != 0)
        draft.savedText = draft.SectionListText();
    draft.currentItem = draft.Items().empty() ? -1 : 0;
    layoutDraft = std::move(draft);
}

void App::SaveLayout()
{
    LayoutDraft& draft = layoutDraft;
    // One save at a time: a second would make a second new layout.
    if (draft.saving)
        return;

    // 1-2. The name, cleaned.
    const std::string name = layout::CleanName(draft.name);
    if (!HasLetterOrDigit(name)) {
        draft.message = kNoNameText;
        return;
    }
    draft.name = name;

    // 3. The request.
    legacy::Request request = NewRequest();
    if (draft.id != 0)
        request.AddNumber("old", draft.id);
    request.Add("name", MarkedLayoutName(name, draft.hidden));
    request.Add("sectionlist", draft.SectionListText());
    request.AddNumber("advanced", draft.advanced ? 1 : 0);
    request.AddNumber("orientation", draft.landscape ? 1 : 0);
    draft.message.clear();
    if (!client) {
        draft.message = kNotSavedText + std::string(legacy::kNoReplyText);
        return;
    }
    draft.saving = true;
    draft.saveNumber = NextLayoutSaveNumber();
    // NOTE: another layout may be opened while the save is out (a rename alone counts as no
    // change), and saved in its turn. The replies act only on the draft whose save they
    // answer, and leave any other alone, saving or not.
    const std::uint64_t number = draft.saveNumber;
    auto mine = [this, number] { return layoutDraft.saving && layoutDraft.saveNumber == number; };
    // The editor stays usable while the save is out: what is sent is what becomes saved, and
    // an edit made meanwhile keeps the editor open rather than being closed away. A new
    // layout kept open that way takes the id the server gave it, found among the layouts that
    // weren't there before, so that saving it again replaces it rather than adding another.
    std::string sent = draft.SectionListText();
    const bool sentLandscape = draft.landscape;
    std::vector<std::int32_t> idsBefore;
    if (draft.id == 0) {
        for (const legacy::Profile& layout : schoolRecord.profiles)
            idsBefore.push_back(layout.id);
    }
    client->Send("uploadprofile", request.Body(), true,
        [this, name, mine, sent = std::move(sent), sentLandscape, idsBefore = std::move(idsBefore)](const legacy::Reply& reply) {
        // 4. Refused: the editor stays open with the draft as it was.
        if (!reply.ok) {
            if (mine()) {
                layoutDraft.saving = false;
                layoutDraft.message = kNotSavedText + reply.error;
            }
            return;
        }
        // 5. Saved: the list read again, then the editor closes, unless the draft was changed
        // since it was sent. A new layout's id is found in the list, not taken from the reply.
        ReloadProfiles([this, name, mine, sent, sentLandscape, idsBefore](bool reloaded) {
            if (!mine()) {
                if (reloaded)
                    ShowStatus("Layout \"" + name + "\" saved.");
                return;
            }
            LayoutDraft& saved = layoutDraft;
            saved.saving = false;
            saved.savedText = sent;
            if (!reloaded) {
                saved.message = kNotReloadedText;
                return;
            }
            ShowStatus("Layout \"" + name + "\" saved.");
            // A new name or orientation isn't an unsaved change of the layout's text, but closing
            // the editor would lose it all the same.
            if (!saved.HasUnsavedChanges() && saved.name == name && saved.landscape == sentLandscape) {
                saved.open = false;
                return;
            }
            saved.message = kChangedSinceText;
            if (saved.id == 0) {
                for (const legacy::Profile& layout : schoolRecord.profiles) {
                    if (layout.name == name && std::find(idsBefore.begin(), idsBefore.end(), layout.id) == idsBefore.end())
                        saved.id = layout.id;
                }
            }
        });
    });
}

}
