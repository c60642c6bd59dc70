// The signature tidier's window and its source picture.
//
//   OpenSignatureTidy(kind, id, name)   a fresh state; kind 1 takes the stored picture from the
//   |                                   picture cache (laid onto white) as its source
//   LoadTidyPicture(path)               a chosen or dropped file (a scanned PDF too) as the source
//   SetTidySource(picture, fromFile)    working picture (the writing found on a page, at most 1400
//   |                                   pixels a side), fresh settings, levelled, crop automatic
//   DrawSignatureTidy()                 once a frame while open; a rebuild first when one is asked
//   |-- RebuildTidyPreview()            tidy::Rebuild, then the preview and result textures again
//   |-- the canvas                      the preview, the crop with its handles and the red line
//   |-- the panel                       the settings, then a sample of the report's signature
//   '-- "Use it" / "Save"               SignatureDone(): back to the Pictures window (kind 1), or
//                                       sent to the school as a new Signature picture (kind 0)
//
// Everything runs on the UI thread; only the upload travels on the school-server worker, and
// its reply comes back to the UI thread.

#include "writing/signature_tidier_window.h"

#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "platform/file_dialogs.h"
#include "writing/banner.h"
#include "writing/picture_decode.h"
#include "writing/picture_upload.h"
#include "writing/window_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

namespace qm {

namespace {

// Takes a picture of a signature, lets its angle, clean-up, crop and size be set, and hands the
// tidied pixels on. One state, sigTidy, carries it all: a source fills the working picture and the
// settings, and the widgets then change settings and raise rebuildNeeded instead of recomputing
// anything themselves. The flag is acted on at the top of the next DrawSignatureTidy, or in
// SignatureDone when that comes first, so the result matches the settings before it is used.
// Textures belong to the state and go through ReleaseIf before their handles are replaced.
constexpr const char* kWindowTitle = "Tidy a signature###sigtidy";
const ImVec4 kOrange(0.85f, 0.45f, 0.1f, 1.0f);
const ImU32 kLineRed = IM_COL32(220, 40, 40, 220);

constexpr const char* kNotDownloadedText =
    "The picture hasn't been downloaded yet: load it from a file, or try again in a moment.";
constexpr const char* kNotOpenedText = "The file couldn't be opened.";
constexpr const char* kPdfPictureText = "The PDF's picture couldn't be read.";
constexpr const char* kNotReadText = "That picture couldn't be read (PNG, JPEG, BMP, GIF, TIFF or a scanned PDF).";

// Every pixel that isn't opaque laid onto white, so that see-through paper reads as paper and
// not as the (often black) colour kept behind it.
void LayOntoWhite(tidy::Picture& picture)
{
    // Four bytes a pixel, alpha last. Testing i + 3 against the size keeps an empty picture, or a
    // tail shorter than one pixel, from being read past its end.
    for (std::size_t i = 0; i + 3 < picture.bytes.size(); i += 4) {
        std::uint8_t alpha = picture.bytes[i + 3];
        if (alpha == 255)
            continue;
        // The distance from white shrinks with the alpha: a black 0 at alpha 128 gives -255 * 128
        // / 255 + 255 = 127, and at alpha 0 any colour becomes 255.
        for (int c = 0; c < 3; ++c)
            picture.bytes[i + c] = (std::uint8_t)((picture.bytes[i + c] - 255) * (float)alpha / 255.0f + 255.0f);
        picture.bytes[i + 3] = 255;
    }
}

// The extension comes back with its dot and with A to Z made small, so "Scan.PDF" gives ".pdf" and
// a name without an extension gives an empty string. Other letters stay as they are.
std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::u8path(path).extension().string(); // bytes as the system keeps them
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return ext;
}

// The decoders in their order: PNG and JPEG first, then everything else.
bool DecodeEither(std::string_view bytes, tidy::Picture& out)
{
    if (DecodeImageBytes(bytes, out.width, out.height, out.bytes))
        return true;
    // Emptied between the two attempts, so nothing a failed decoder left behind reaches the next
    // one or, after both fail, the caller.
    out = tidy::Picture {};
    if (DecodePicture(bytes, out.width, out.height, out.bytes))
        return true;
    out = tidy::Picture {};
    return false;
}

// The handle is taken by reference and nulled, so a second call releases nothing. Without a host
// the handle is just forgotten.
void ReleaseIf(Host* host, TextureHandle& texture)
{
    if (texture && host)
        host->ReleaseTexture(texture);
    texture = nullptr;
}

// Whoever keeps the handle must release it later. A null return means no host or an empty picture,
// which is why the drawing code tests a texture before using it.
TextureHandle TextureOf(Host* host, const tidy::Picture& picture)
{
    if (!host || picture.Empty())
        return nullptr;
    return host->CreateTexture(picture.bytes.data(), picture.width, picture.height);
}

// The edges of `crop` (screen rectangle a-b) under the mouse at `m`, with a reach of `reach`.
int EdgesUnder(ImVec2 m, ImVec2 a, ImVec2 b, float reach)
{
    int edges = 0;
    // The span along an edge is widened by the reach too, so a corner can be caught from just
    // outside. With a crop from (100,100) to (300,200) and a reach of 7, a mouse at (305,204) is 5
    // from the right and 4 from the bottom and gets both bits.
    const bool withinHeight = m.y >= a.y - reach && m.y <= b.y + reach;
    const bool withinWidth = m.x >= a.x - reach && m.x <= b.x + reach;
    if (withinHeight) {
        // For a crop from x 100 to 104, a mouse at 101 is nearer the left edge and takes it, while
        // at 102 both distances are 2 and the right edge wins.
        float toLeft = std::fabs(m.x - a.x), toRight = std::fabs(m.x - b.x);
        // A crop narrower than the reach takes the nearer edge (the right one on a tie, so that
        // it can be made wider again).
        if (toRight <= reach && toRight <= toLeft)
            edges |= tidy::kEdgeRight;
        else if (toLeft <= reach)
            edges |= tidy::kEdgeLeft;
    }
    if (withinWidth) {
        float toTop = std::fabs(m.y - a.y), toBottom = std::fabs(m.y - b.y);
        if (toBottom <= reach && toBottom <= toTop)
            edges |= tidy::kEdgeBottom;
        else if (toTop <= reach)
            edges |= tidy::kEdgeTop;
    }
    // Moving is the fallback when no edge was caught, so kEdgeInside isn't combined with an edge
    // bit. A crop narrower or lower than twice the reach has an edge within reach everywhere
    // inside it and can only be resized.
    if (!edges && m.x >= a.x && m.x <= b.x && m.y >= a.y && m.y <= b.y)
        edges = tidy::kEdgeInside;
    return edges;
}

// The inside bit is tested first, then the two axes. One bit on each axis means a corner, and no
// bits at all give the plain arrow.
ImGuiMouseCursor CursorFor(int edges)
{
    if (edges & tidy::kEdgeInside)
        return ImGuiMouseCursor_ResizeAll;
    const bool horizontal = edges & (tidy::kEdgeLeft | tidy::kEdgeRight);
    const bool vertical = edges & (tidy::kEdgeTop | tidy::kEdgeBottom);
    if (horizontal && vertical) {
        // Top left and bottom right lie on the same falling diagonal and share one cursor; the
        // other two corners take the rising one.
        const bool falling = ((edges & tidy::kEdgeLeft) && (edges & tidy::kEdgeTop))
            || ((edges & tidy::kEdgeRight) && (edges & tidy::kEdgeBottom));
        return falling ? ImGuiMouseCursor_ResizeNWSE : ImGuiMouseCursor_ResizeNESW;
    }
    if (horizontal)
        return ImGuiMouseCursor_ResizeEW;
    if (vertical)
        return ImGuiMouseCursor_ResizeNS;
    return ImGuiMouseCursor_Arrow;
}

}

void App::OpenSignatureTidy(int kind, std::int32_t id, const std::string& name)
{
    // 1. The textures of the last use go; everything else starts afresh.
    ReleaseIf(host, sigTidy.preview);
    ReleaseIf(host, sigTidy.resultTexture);
    // The handles had to be released first, because this assignment overwrites them and nothing
    // else here would remember them. It also puts settings, message and drag back to their
    // defaults.
    sigTidy = SignatureTidyState {};
    sigTidy.focusRequest = true;
    // 2. What it tidies.
    sigTidy.open = true;
    sigTidy.kind = kind;
    sigTidy.id = id;
    sigTidy.name = name;
    // 3. A stored picture comes from the picture cache, laid onto white.
    if (kind == 1) {
        auto entry = pictureCache.find(id);
        // The entry must be there, in state 1 and with an image. Otherwise the window still opens,
        // with a message and no working picture, and a file can be loaded in its place.
        if (entry != pictureCache.end() && entry->second.state == 1 && entry->second.image) {
            const render::Image& image = *entry->second.image;
            tidy::Picture picture { image.width, image.height, image.rgba };
            LayOntoWhite(picture);
            SetTidySource(picture, false);
        } else {
            sigTidy.message = kNotDownloadedText;
        }
    }
    // 4. A new signature waits for a file.
}

// Returns false with a message in sigTidy when the file can't be used. SetTidySource is reached
// only after everything has succeeded, so a failed load leaves the present picture and its
// settings as they were.
bool App::LoadTidyPicture(const std::string& path)
{
    std::string bytes;
    if (!ReadFile(std::filesystem::u8path(path), bytes)) {
        sigTidy.message = kNotOpenedText;
        return false;
    }
    tidy::Picture picture;
    // The extension alone decides between the PDF route and the decoders; the file's first bytes
    // aren't looked at here.
    if (LowerExtension(path) == ".pdf") {
        PdfPicture pdf = ExtractPdfPicture(bytes);
        if (!pdf.error.empty()) {
            sigTidy.message = pdf.error;
            return false;
        }
        // A PDF's picture arrives in one of two forms: still encoded, to be run through the same
        // decoders as a picture file, or as plain pixels with their size, which are moved straight
        // into the picture.
        if (!pdf.encoded.empty()) {
            if (!DecodeEither(pdf.encoded, picture)) {
                sigTidy.message = kPdfPictureText;
                return false;
            }
        } else {
            picture = tidy::Picture { pdf.width, pdf.height, std::move(pdf.pixels) };
        }
    } else if (!DecodeEither(bytes, picture)) {
        sigTidy.message = kNotReadText;
        return false;
    }
    // Both routes meet here, so see-through pixels are already white paper when SetTidySource
    // looks for the writing.
    LayOntoWhite(picture);
    SetTidySource(picture, true);
    return true;
}

void App::SetTidySource(const tidy::Picture& picture, bool fromFile)
{
    SignatureTidyState& t = sigTidy;
    t.received = picture;
    // A file may be a whole page, so the writing is searched for; a stored picture is only shrunk.
    t.working = fromFile ? tidy::FindWriting(picture) : tidy::Shrink(picture, 1400);
    // The settings are put back before LevelAngle, which takes them as input, so the angle found
    // doesn't depend on what was chosen for the picture before. The empty crop asks for the
    // automatic one.
    t.settings = tidy::Settings {};
    t.settings.angle = tidy::LevelAngle(t.working, t.settings);
    t.settings.crop = tidy::Rect {};
    // A file can be dropped while the crop is being dragged. Clearing the edges ends that drag, so
    // the old picture's starting crop isn't applied to the new one.
    t.dragEdges = 0;
    t.hoverEdges = 0;
    t.rebuildNeeded = true;
    t.message.clear();
}

void App::RebuildTidyPreview()
{
    SignatureTidyState& t = sigTidy;
    // Lowered before the test for an empty picture, so a request with nothing to work on is
    // dropped and not tried again each frame.
    t.rebuildNeeded = false;
    if (t.working.Empty())
        return;
    tidy::Rebuilt rebuilt = tidy::Rebuild(t.working, t.settings);
    t.straightened = std::move(rebuilt.straightened);
    t.ink = std::move(rebuilt.ink);
    t.automatic = rebuilt.automatic;
    // The preview is kept only as a texture. The result below is kept as pixels as well, because
    // SignatureDone encodes or uploads them and the sample on the panel reads their size.
    ReleaseIf(host, t.preview);
    t.preview = TextureOf(host, rebuilt.preview);
    t.result = std::move(rebuilt.result);
    ReleaseIf(host, t.resultTexture);
    t.resultTexture = TextureOf(host, t.result);
}

void App::SignatureDone()
{
    SignatureTidyState& t = sigTidy;
    // The panel is drawn before the button, so a setting may have changed since this frame's
    // rebuild. Without this the signature handed on could be the one from before that change.
    if (t.rebuildNeeded)
        RebuildTidyPreview();
    // No result means there is nothing to hand on, and an upload under way must not be started a
    // second time.
    if (t.result.Empty() || t.sending)
        return;
    if (t.kind == 1) {
        // Back into the Pictures window's form, to be saved there.
        DropLoadedPicture();
        LoadedPictureFile& loaded = picturesWindow.loaded;
        loaded.bytes = EncodePicture(t.result.bytes, t.result.width, t.result.height);
        loaded.width = t.result.width;
        loaded.height = t.result.height;
        // The form gets a texture of its own. Sharing t.resultTexture would leave it with a dead
        // handle once the tidier rebuilds or is opened again.
        loaded.texture = TextureOf(host, t.result);
        picturesWindow.form.name = t.name;
        // Offsets and resizes go to 0, so numbers the form held for another picture don't shift or
        // stretch this one.
        picturesWindow.form.offsetX = 0;
        picturesWindow.form.offsetY = 0;
        picturesWindow.form.resizeX = 0;
        picturesWindow.form.resizeY = 0;
        picturesWindow.status = "Tidied: Save to send it to the school.";
        // Closing only hides the window: the pictures and textures stay in the state until the
        // next OpenSignatureTidy clears them.
        t.open = false;
        return;
    }
    // A teacher's new signature goes to the school as a Signature picture.
    t.sending = true;
    // The sending flag goes up before this call, so the callback's lowering of it comes last even
    // if the reply were to come at once. The teacher's id is copied into the callback and stays
    // the one the signature was saved for.
    UploadPicturePixels(t.result.bytes, t.result.width, t.result.height, PictureKind::Signature, t.name,
        [this, teacher = t.id](std::int32_t id, const std::string& error) {
            SignatureTidyState& state = sigTidy;
            state.sending = false;
            // An id of 0 stands for failure. The window then stays as it is with the reason shown,
            // and since sending is down again, Save can be pressed once more.
            if (id != 0) {
                TakeTidiedSignature(teacher, id);
                state.open = false;
                return;
            }
            state.message = "It wasn't sent: " + error;
            // The fixed words in front keep the string from being empty, so back() is allowed.
            // "timed out" gets its full stop and "timed out." isn't given a second one.
            if (state.message.back() != '.')
                state.message += '.';
        });
}

// The rebuild comes at the top and the canvas before the panel, so a setting changed on the panel
// shows on the canvas one frame later. Past Begin, each way out has to call End.
void App::DrawSignatureTidy()
{
    SignatureTidyState& t = sigTidy;
    if (!t.open)
        return;
    // 1. A rebuild first when a setting changed.
    if (t.rebuildNeeded)
        RebuildTidyPreview();
    const float d = host ? host->DpiScale() : 1.0f;
    const ImGuiStyle& style = ImGui::GetStyle();

    // 2. The window, centred on the main viewport when it shows.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // The smaller of a share of the viewport and a fixed size. At scale 1 a viewport 1000 wide
    // gives 950, and one 1920 wide gives 1180. Being set on appearing, it leaves the user's own
    // resizing alone while the window is open.
    ImGui::SetNextWindowSize(ImVec2(std::min(viewport->Size.x * 0.95f, 1180 * d), std::min(viewport->Size.y * 0.92f, 720 * d)),
        ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(760 * d, 520 * d), ImVec2(FLT_MAX, FLT_MAX));
    // Must come before Begin, as it applies to the next window begun. The flag is lowered at once,
    // or the window would take the focus back every frame.
    if (t.focusRequest) {
        ImGui::SetNextWindowFocus();
        t.focusRequest = false;
    }
    bool keepOpen = true;
    const bool shown = ImGui::Begin(kWindowTitle, &keepOpen, ImGuiWindowFlags_NoCollapse);
    if (!keepOpen)
        t.open = false;
    // ImGui wants End after Begin even when Begin returns false, so both early cases go through
    // it.
    if (!shown || !t.open) {
        ImGui::End();
        return;
    }

    // 3. The banner. A file dropped anywhere on the window is loaded.
    DrawBanner("signature", "Tidy a signature");
    // The return value isn't needed, since a failure has already put its message in the state.
    if (std::string dropped; TakeDroppedFile(*this, dropped))
        (void)LoadTidyPicture(dropped);

    // Read after the drop was handled. A first picture dropped in this frame has a working picture
    // but no straightened one until the next rebuild, so the panel is already usable while the
    // canvas still shows its hint.
    const bool haveWorking = !t.working.Empty();
    const bool havePicture = haveWorking && !t.straightened.Empty();
    const float panelWidth = 330 * d;
    const float footHeight = 2 * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y;
    // Held at 1 or more because ImGui reads a child size of 0 or less as "what is left" and not as
    // a height. The canvas width below is held for the same reason.
    const float childHeight = std::max(1.0f, ImGui::GetContentRegionAvail().y - footHeight);

    // 4. The canvas: the straightened picture with the crop.
    const float canvasWidth = std::max(1.0f, ImGui::GetContentRegionAvail().x - panelWidth - style.ItemSpacing.x);
    ImGui::BeginChild("##sigcanvas", ImVec2(canvasWidth, childHeight), true,
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        if (!havePicture) {
            const char* text = "Load a scanned or photographed signature (or drop one here).";
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (avail.y - ImGui::GetTextLineHeight()) / 2));
            ui::CenteredText(text);
        } else {
            const float sw = (float)t.straightened.width, sh = (float)t.straightened.height;
            // Screen units per picture pixel, the smaller of the two ratios so that the whole
            // picture fits. With 808 x 408 available and a picture of 1400 x 400, the ratios are
            // 0.571 and 1, and it is drawn about 800 x 229. The tiny lower bound keeps D above
            // zero, because the drag below divides by it.
            const float D = std::max(1e-6f, std::min((avail.x - 8) / sw, (avail.y - 8) / sh));
            const ImVec2 p0(std::floor(start.x + (avail.x - sw * D) / 2), std::floor(start.y + (avail.y - sh * D) / 2));
            const ImVec2 p1(p0.x + sw * D, p0.y + sh * D);
            ImDrawList* draw = ImGui::GetWindowDrawList();
            if (t.preview)
                draw->AddImage(t.preview, p0, p1);

            const tidy::Rect& crop = t.settings.crop;
            // The crop is kept in pixels of the straightened picture and turned into screen places
            // here, so resizing the window doesn't change it.
            const ImVec2 c0(p0.x + crop.x * D, p0.y + crop.y * D);
            const ImVec2 c1(c0.x + crop.width * D, c0.y + crop.height * D);
            // Outside the crop the picture is dimmed.
            auto cx = [&](float x) { return std::clamp(x, p0.x, p1.x); };
            // Corners are held to the picture, so a crop reaching past it can't turn a band inside
            // out: with crop.x at -20 the left band simply has no width.
            auto cy = [&](float y) { return std::clamp(y, p0.y, p1.y); };
            const ImU32 dim = IM_COL32(0, 0, 0, 70);
            // The upper and lower bands run the full width and the side bands only fill the height
            // between them. If they overlapped, the corners would be dimmed twice.
            draw->AddRectFilled(ImVec2(p0.x, p0.y), ImVec2(p1.x, cy(c0.y)), dim);
            draw->AddRectFilled(ImVec2(p0.x, cy(c1.y)), ImVec2(p1.x, p1.y), dim);
            draw->AddRectFilled(ImVec2(p0.x, cy(c0.y)), ImVec2(cx(c0.x), cy(c1.y)), dim);
            draw->AddRectFilled(ImVec2(cx(c1.x), cy(c0.y)), ImVec2(p1.x, cy(c1.y)), dim);
            const auto& accent = ui::accentColour;
            draw->AddRect(c0, c1, ImGui::ColorConvertFloat4ToU32(ImVec4(accent[0], accent[1], accent[2], 224 / 255.0f)), 0.0f, 0,
                2 * d);
            // The report's signature line, 5/9 of the way down the crop.
            const float lineY = c0.y + (c1.y - c0.y) * 5.0f / 9.0f;
            // Dashes of 7 with gaps of 5, the last one cut off at the crop's right edge. In a crop
            // 90 high they run 50 below its top, leaving 40 for tails.
            for (float x = c0.x; x < c1.x; x += 12 * d)
                draw->AddLine(ImVec2(x, lineY), ImVec2(std::min(x + 7 * d, c1.x), lineY), kLineRed, 1.5f * d);
            draw->AddText(ImVec2(c0.x + 4 * d, lineY + 2 * d), kLineRed, "the report's signature line");

            // The crop's handles.
            ImGui::SetCursorScreenPos(start);
            // One button covers the whole canvas, so ImGui keeps it active through a drag even
            // when the mouse leaves it. The size is kept above zero, which InvisibleButton
            // requires.
            ImGui::InvisibleButton("##canvas", ImVec2(std::max(1.0f, avail.x), std::max(1.0f, avail.y)));
            const ImGuiIO& io = ImGui::GetIO();
            const bool activated = ImGui::IsItemActivated();
            // The edges are looked up while the mouse button is up and once more in the frame of
            // the press. During a drag they aren't, so passing over another edge changes nothing.
            if (ImGui::IsItemHovered() && (!io.MouseDown[0] || activated)) {
                t.hoverEdges = EdgesUnder(io.MousePos, c0, c1, 7 * d);
                if (t.hoverEdges)
                    ImGui::SetMouseCursor(CursorFor(t.hoverEdges));
            }
            if (activated) {
                t.dragEdges = t.hoverEdges;
                t.dragStart = t.settings.crop;
            }
            if (ImGui::IsItemActive() && t.dragEdges) {
                ImGui::SetMouseCursor(CursorFor(t.dragEdges));
                // The whole way from the press, divided by D to give picture pixels: at a D of
                // 0.571, 80 on the screen are 140 in the picture. Working from dragStart each time
                // means no rounding builds up, and a crop stopped at its limit follows again once
                // the mouse comes back.
                const float dx = (io.MousePos.x - io.MouseClickedPos[0].x) / D;
                const float dy = (io.MousePos.y - io.MouseClickedPos[0].y) / D;
                t.settings.crop = tidy::DragCrop(t.dragStart, t.dragEdges, dx, dy,
                    tidy::CropLimits(t.straightened.width, t.straightened.height, t.automatic));
            }
            // The rebuild waits for the release. Until then just the frame moves over the existing
            // preview, and the result and its sample stay as they were.
            if (ImGui::IsItemDeactivated() && t.dragEdges) {
                t.dragEdges = 0;
                t.rebuildNeeded = true;
            }
        }
    }
    ImGui::EndChild();

    // 5. The panel of settings.
    ImGui::SameLine();
    ImGui::BeginChild("##sigpanel", ImVec2(panelWidth, childHeight), false);
    {
        tidy::Settings& s = t.settings;
        // A negative width makes ImGui stop that far short of the right edge, which leaves room
        // for the label or the "Level it" button.
        const float sliderWidth = -90 * d;
        if (ImGui::Button("Load a picture...", ImVec2(-FLT_MIN, 0))) {
            // The dialog goes through Post and isn't opened here, in the middle of the panel. An
            // empty path loads nothing.
            Post([this] {
                std::string path = platform::ChooseOpenFile(
                    "Load a signature", "Pictures and scanned PDFs", "png;jpg;jpeg;bmp;gif;tif;tiff;pdf;heic;webp");
                if (!path.empty())
                    (void)LoadTidyPicture(path);
            });
        }
        ui::HoverTip("PNG, JPEG, BMP, GIF, TIFF, or a PDF from a scanner. A whole scanned page is fine: the writing is found on it.");

        ImGui::BeginDisabled(!haveWorking);
        ui::SeparatorText("Straighten");
        ImGui::SetNextItemWidth(sliderWidth);
        if (ImGui::SliderFloat("##angle", &s.angle, -15.0f, 15.0f, "%.1f degrees")) {
            // The crop is measured on the straightened picture, which changes with the angle, so
            // the old rectangle would no longer frame the same writing. The clean-up settings
            // below don't turn the picture and leave the crop alone.
            s.crop = tidy::Rect {};
            t.rebuildNeeded = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Level it")) {
            s.angle = tidy::LevelAngle(t.working, s);
            s.crop = tidy::Rect {};
            t.rebuildNeeded = true;
        }
        ui::HoverTip("Turns it so the writing runs level.");

        ui::SeparatorText("Clean up");
        if (ImGui::Checkbox("Even out the paper's shading", &s.evenOut))
            t.rebuildNeeded = true;
        ui::HoverTip("Scans and photos are darker in places: this makes all the paper white.");
        ImGui::SetNextItemWidth(sliderWidth);
        if (ImGui::SliderFloat("Paper", &s.paper, 0.02f, 0.6f, "%.2f")) {
            // Ink stays at least 0.05 above paper, and ink is the one that gives way: with ink at
            // 0.40, paper drawn up to 0.60 lifts it to 0.65.
            s.ink = std::max(s.ink, s.paper + 0.05f);
            t.rebuildNeeded = true;
        }
        ui::HoverTip("More: greyer marks count as paper and go white.");
        ImGui::SetNextItemWidth(sliderWidth);
        if (ImGui::SliderFloat("Ink", &s.ink, 0.1f, 1.0f, "%.2f")) {
            // The same rule from the other side: with paper at 0.30, ink drawn down to 0.10 comes
            // back as 0.35.
            s.ink = std::max(s.ink, s.paper + 0.05f);
            t.rebuildNeeded = true;
        }
        ui::HoverTip("Less: fainter strokes become full ink (bolder writing).");
        ImGui::SetNextItemWidth(sliderWidth);
        if (ImGui::SliderInt("Specks", &s.specks, 0, 200, "%d"))
            t.rebuildNeeded = true;
        ui::HoverTip("Dots and marks smaller than this (in pixels) are taken out. 0 keeps everything.");

        ui::SeparatorText("Ink colour");
        const char* colours[3] = { "Blue", "Black", "As scanned" };
        for (int i = 0; i < 3; ++i) {
            if (i)
                ImGui::SameLine();
            // The button's index is the value stored, so the order of the names above is part of
            // the setting's meaning.
            if (ImGui::RadioButton(colours[i], s.inkColour == i)) {
                s.inkColour = i;
                t.rebuildNeeded = true;
            }
        }
        if (ImGui::Checkbox("Clear paper", &s.clearPaper))
            t.rebuildNeeded = true;
        ui::HoverTip("The paper is see-through, so the report's signature line and box colour show through. Off: white paper.");

        ui::SeparatorText("Crop and size");
        if (ImGui::Button("Fit the crop to the writing", ImVec2(-FLT_MIN, 0))) {
            s.crop = tidy::Rect {};
            t.rebuildNeeded = true;
        }
        ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        ImGui::TextWrapped("Drag the crop's edges (or inside it to move it) so the writing sits on the red line; tails and loops go below it.");
        ImGui::PopStyleColor();
        ImGui::SetNextItemWidth(sliderWidth);
        if (ImGui::SliderFloat("Width", &s.width, 20.0f, 120.0f, "%.0f mm"))
            t.rebuildNeeded = true;
        ui::HoverTip("How wide it is on the printed report.");
        ImGui::EndDisabled();

        ui::SeparatorText("On the report");
        // 6. A sample of the report: the result at its printed size on the signature line.
        if (haveWorking && t.resultTexture && !t.result.Empty()) {
            // Ten result pixels make a printed millimetre. A result 600 wide is 60 mm, drawn about
            // 227 wide at scale 1.
            const float wmm = t.result.width * 0.1f * 3.7795277f * d;
            const float hmm = t.result.height * 0.1f * 3.7795277f * d;
            const ImVec2 band0 = ImGui::GetCursorScreenPos();
            const float bandWidth = ImGui::GetContentRegionAvail().x;
            const float bandHeight = hmm + 4 * d;
            ImDrawList* draw = ImGui::GetWindowDrawList();
            draw->AddRectFilled(band0, ImVec2(band0.x + bandWidth, band0.y + bandHeight), IM_COL32(255, 255, 255, 255));
            // With hmm at 90 and scale 1 the line lies 2 + 50 = 52 below the band's top. The
            // picture then runs from 2 to 92 in a band 94 high, placed on the line as the canvas
            // shows it.
            const float baseline = band0.y + 2 * d + hmm * 5.0f / 9.0f;
            const char* label = "Teacher: ";
            const float fontSize = ImGui::GetFontSize();
            draw->AddText(ImVec2(band0.x + 4 * d, baseline - 0.8f * fontSize), IM_COL32(0, 0, 0, 255), label);
            const float labelWidth = std::ceil(ImGui::CalcTextSize(label).x);
            const float lineStart = band0.x + 4 * d + labelWidth;
            // The line is drawn for a signature of at least 60 units, with some to spare, and
            // stops 4 short of the band's right edge however wide the result is.
            const float lineEnd = std::min(band0.x + labelWidth + std::max(60 * d, wmm) + 20 * d, band0.x + bandWidth - 4 * d);
            draw->AddLine(ImVec2(lineStart, baseline), ImVec2(lineEnd, baseline), IM_COL32(0, 0, 0, 255), 1.0f);
            draw->AddImage(t.resultTexture, ImVec2(lineStart, baseline - hmm * 5.0f / 9.0f), ImVec2(lineStart + wmm, baseline + hmm * 4.0f / 9.0f));
            // Drawing through the draw list doesn't move the layout cursor, so this reserves the
            // band's space for the text that follows.
            ImGui::Dummy(ImVec2(bandWidth, bandHeight + 2 * d));
            ImGui::Text("%d x %d pixels: %.0f x %.0f mm printed", t.result.width, t.result.height, t.result.width / 10.0,
                t.result.height / 10.0);
        }
    }
    ImGui::EndChild();

    // 7. The name, the message, and the buttons.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(360 * d);
    InputString("##signame", t.name);
    if (!t.message.empty()) {
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, kOrange);
        ImGui::TextUnformatted(t.message.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
    const float buttonWidth = 120 * d;
    // Pushes the two buttons to the right edge, but not left of where the row begins when the
    // window is narrow.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(),
        ImGui::GetWindowContentRegionMax().x - ButtonsWidth(2 * buttonWidth, 2)));
    ImGui::BeginDisabled(!haveWorking || t.name.empty() || t.sending);
    if (ImGui::Button(t.kind == 1 ? "Use it" : "Save", ImVec2(buttonWidth, 0)))
        SignatureDone();
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Closes the window and no more: an upload already under way still ends in its callback.
    if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)))
        t.open = false;
    ImGui::End();
}

}
