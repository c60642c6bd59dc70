// What the Pictures window's buttons start: loading a picture file into the form, saving the
// form to the school server and deleting pictures. Each request is sent from the callback of
// the one before, so a window has one chain of requests on its way at a time:
//
//   SavePicture        the loaded file, else the picture's sealed copy on this computer
//                      -> "uploadimage" ("old" = the id of a picture already there)
//                      -> its cached copy forgotten -> ReloadTables({"getimages"})
//                      -> the saved picture chosen again, "Saved."
//   DeleteNextPicture  the first id of the queue -> "deleteimage" -> counted, or its failure
//                      kept -> DeleteNextPicture ... queue empty -> ReloadTables({"getimages"})
//                      -> "Deleted 3 pictures." or "Not deleted: name (reason), ..."
//
// A failed delete is noted and the chain goes on with the next picture: one picture the
// server won't delete leaves the others to be deleted. Whether the teacher may change the
// school's pictures is the school server's decision; the window only hides itself from
// teachers who aren't the administrator.

#include "app/app.h"

#include "app/host.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/file_dialogs.h"
#include "platform/seal.h"
#include "school/request_fields.h"
#include "school/sign_in_entropy.h"
#include "writing/picture_decode.h"
#include "writing/picture_upload.h"

#include <algorithm>
#include <filesystem>

namespace qm {

namespace {

constexpr const char* kNotDownloadedText = "The picture hasn't been downloaded yet: try again in a moment.";
constexpr const char* kUnreadableText = "That picture couldn't be read (PNG, JPEG, BMP or GIF).";

// The name of the record of `id` in the school's picture list; empty when there is none.
std::string PictureName(const std::vector<legacy::Image>& images, std::int32_t id)
{
    for (const legacy::Image& image : images) {
        if (image.id == id)
            return image.name;
    }
    return {};
}

// The part of a path after its last "\" or "/".
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}

void App::DropLoadedPicture()
{
    LoadedPictureFile& loaded = picturesWindow.loaded;
    if (loaded.texture && host)
        host->ReleaseTexture(loaded.texture);
    loaded = LoadedPictureFile {};
}

void App::LoadPictureFile()
{
    // The dialog is modal: it runs at the start of the next frame, outside the window's drawing.
    Post([this] {
        const std::string path = platform::ChooseOpenFile("Load a picture", "Pictures", "png;jpg;jpeg;bmp;gif");
        if (path.empty())
            return;
        (void)LoadPictureFrom(path);
    });
}

bool App::LoadPictureFrom(const std::string& path)
{
    PicturesWindowState& state = picturesWindow;
    std::string bytes;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    const bool decoded = ReadFile(std::filesystem::u8path(path), bytes)
        && (DecodeImageBytes(bytes, width, height, pixels) || DecodePicture(bytes, width, height, pixels));
    if (!decoded) {
        state.status = kUnreadableText;
        return false;
    }
    ShrinkPicture(pixels, width, height);
    std::string file = EncodePicture(pixels, width, height);
    if (file.empty()) {
        state.status = kUnreadableText;
        return false;
    }

    DropLoadedPicture();
    state.loaded.bytes = std::move(file);
    state.loaded.width = width;
    state.loaded.height = height;
    if (host)
        state.loaded.texture = host->CreateTexture(pixels.data(), width, height);
    if (state.form.name.empty() || state.adding)
        state.form.name = FileNameOf(path);
    state.status.clear();
    return true;
}

void App::SavePicture()
{
    PicturesWindowState& state = picturesWindow;
    if (state.busy)
        return;
    const std::int32_t id = state.selectedId;

    // 1. The picture file: the one loaded, else the picture's own file from its sealed copy.
    std::string file = state.loaded.bytes;
    if (file.empty()) {
        if (id == 0) {
            state.status = state.adding ? "Load a picture first." : kNotDownloadedText;
            return;
        }
        std::string blob;
        std::string plain;
        std::string error;
        bool unsealed = false;
        if (!credentials.schoolCode.empty() && ReadFile(ImageCachePath(id), blob)) {
            SignInEntropy entropy(*this);
            unsealed = platform::UnprotectData(blob, entropy.text, plain, error);
        }
        const size_t lineEnd = plain.find('\n');
        if (unsealed && lineEnd != std::string::npos)
            file = plain.substr(lineEnd + 1);
        WipeText(plain);
        if (file.empty()) {
            state.status = kNotDownloadedText;
            return;
        }
    }

    // 2-3. The request.
    const std::string graphic = Base64EncodeWith(file, base64UrlAlphabet, Base64Padding::No);
    WipeText(file);
    const legacy::Image& form = state.form;
    legacy::Request request = NewRequest();
    if (id != 0)
        request.AddNumber("old", id);
    request.Add("name", form.name);
    request.Add("graphic", graphic);
    request.Add("crc", legacy::TextChecksum(graphic));
    request.AddNumber("imagetype", form.imageType);
    request.AddNumber("resizex", form.resizeX);
    request.AddNumber("resizey", form.resizeY);
    request.AddNumber("offsetx", form.offsetX);
    request.AddNumber("offsety", form.offsetY);

    // 4-6. Sent, then the picture table read again and the saved picture chosen in it.
    state.status.clear();
    if (!client) {
        state.status = "It wasn't saved: " + std::string(legacy::kNoReplyText);
        return;
    }
    state.busy = true;
    client->Send("uploadimage", request.Body(), true, [this, id, name = form.name](const legacy::Reply& reply) {
        PicturesWindowState& state = picturesWindow;
        if (!reply.ok) {
            state.busy = false;
            state.status = "It wasn't saved: " + reply.error;
            return;
        }
        // The picture's file changed: the next draw fetches it afresh.
        if (id != 0)
            RemoveCachedPicture(id);
        ReloadTables({ "getimages" }, [this, id, name](bool reloaded) {
            PicturesWindowState& state = picturesWindow;
            state.busy = false;
            DropLoadedPicture();
            std::int32_t saved = id;
            if (saved == 0) {
                for (const legacy::Image& image : schoolRecord.images) {
                    if (image.name == name)
                        saved = std::max(saved, image.id);
                }
            }
            state.selectedId = saved;
            state.adding = false;
            FillPictureForm(saved);
            state.status = reloaded ? "Saved." : "Saved, but the pictures couldn't be loaded again.";
        });
    });
}

void App::DeleteNextPicture()
{
    PicturesWindowState& state = picturesWindow;
    // Without a connection nothing can be deleted: each picture fails with the client's words.
    while (!client && !state.deleteQueue.empty()) {
        const std::int32_t id = state.deleteQueue.front();
        state.deleteQueue.erase(state.deleteQueue.begin());
        if (!state.failures.empty())
            state.failures += ", ";
        state.failures += PictureName(schoolRecord.images, id) + " (" + std::string(legacy::kNoReplyText) + ")";
    }

    // 1. The last one done: the picture table read again, whatever became of the deletes.
    if (state.deleteQueue.empty()) {
        auto finish = [this](bool) {
            PicturesWindowState& state = picturesWindow;
            state.busy = false;
            state.selectedId = 0;
            state.selection.clear();
            if (!state.failures.empty())
                state.status = "Not deleted: " + state.failures + ".";
            else
                state.status = "Deleted " + std::to_string(state.deletedCount) + (state.deletedCount == 1 ? " picture." : " pictures.");
        };
        if (!client) {
            finish(false);
            return;
        }
        ReloadTables({ "getimages" }, finish);
        return;
    }

    // 2. The next one.
    const std::int32_t id = state.deleteQueue.front();
    state.deleteQueue.erase(state.deleteQueue.begin());
    const std::string name = PictureName(schoolRecord.images, id);
    legacy::Request request = NewRequest();
    request.AddNumber("old", id);
    client->Send("deleteimage", request.Body(), true, [this, id, name](const legacy::Reply& reply) {
        // 3. Counted or noted; either way the chain goes on.
        PicturesWindowState& state = picturesWindow;
        if (reply.ok) {
            ++state.deletedCount;
            RemoveCachedPicture(id);
        } else {
            if (!state.failures.empty())
                state.failures += ", ";
            state.failures += name + " (" + reply.error + ")";
        }
        DeleteNextPicture();
    });
}

}
