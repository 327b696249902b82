/*
 * Shows one control in a themed window on a fake backend and turns its frames into RGBA pictures
 * that can be compared with references. The constructor settles what would change the picture:
 * font, platform colours, theme, margin and scale. A test then sends pointer input in the
 * control's own coordinates and calls Capture for the main window or CapturePopups for the others.
 * Both fit the backend's pixels to its client size before they render, and both convert the frame
 * through ImageOfCpuFrame.
 */
#include "tests/support/ReferenceScene.h"

#include "tovalin/controls/Border.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/controls/Typeface.h"
#include "tovalin/presentation/WindowKind.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tovalin::Testing {
namespace {

// Divides the alpha out again, rounded to the nearest level: 64 at alpha 128 gives (64 * 255 + 64)
// / 128 = 128. Alpha 0 has no colour to recover and would divide by zero; the cap at 255 holds a
// channel that is larger than its alpha.
std::uint8_t ReferenceSceneStraight(std::uint8_t premultiplied, std::uint8_t alpha)
{
    if (alpha == 0)
        return 0;
    return static_cast<std::uint8_t>(std::min(255, (premultiplied * 255 + alpha / 2) / alpha));
}

// Text must not fall back to whatever else a machine has.
void ReferenceSceneRequireFont()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(ReferenceFontFamily));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    // Fontconfig answers with the nearest font when the family is missing, so a match alone proves
    // nothing and its family name has to be the same. The string belongs to the match and must be
    // compared before that is destroyed.
    const bool found = match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
        && std::string(reinterpret_cast<const char*>(family)) == ReferenceFontFamily;
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    if (!found)
        throw std::runtime_error(std::string("The reference font \"") + ReferenceFontFamily
            + "\" is not installed (scripts/test installs it).");
}

// The fake backend answers the pixel size it is given, not the one the
// window asked for; a real window's client area follows the request.
void ReferenceSceneFitPixels(FakeWindowBackend& backend)
{
    const Size client = backend.clientSize;
    // The small amount taken off keeps rounding noise from adding a pixel: 150.0000001 stays 150,
    // while 150.2 becomes 151. A side is at least 1 pixel, even for an empty client area.
    backend.clientPixelSize = {
        std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(client.width * backend.dpiScale.x - 1e-6))),
        std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(client.height * backend.dpiScale.y - 1e-6))),
    };
}

} // namespace

RgbaImage ImageOfCpuFrame(const FakeCpuFrameProvider& surface)
{
    RgbaImage image(surface.GetWidth(), surface.GetHeight());
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* bgra = surface.PixelAt(x, y);
            std::uint8_t* rgba = image.At(x, y);
            // The surface holds premultiplied B, G, R, A bytes, so red and blue change places here
            // and each colour is divided by the pixel's alpha.
            rgba[0] = ReferenceSceneStraight(bgra[2], bgra[3]);
            rgba[1] = ReferenceSceneStraight(bgra[1], bgra[3]);
            rgba[2] = ReferenceSceneStraight(bgra[0], bgra[3]);
            rgba[3] = bgra[3];
        }
    }
    return image;
}

std::string ReferenceVariant::Name() const
{
    std::string name;
    switch (theme) {
    case ReferenceTheme::Light:
        name = "light";
        break;
    case ReferenceTheme::Dark:
        name = "dark";
        break;
    case ReferenceTheme::HighContrast:
        name = "highcontrast";
        break;
    }
    // Scale 1 adds nothing, so the name is just "dark"; scale 2 gives "dark@2x", whose '@'
    // ReferenceImageName accepts.
    if (scale != 1.0)
        name += "@" + std::to_string(static_cast<int>(std::lround(scale))) + "x";
    return name;
}

PlatformColorValues ReferenceVariant::PlatformColors() const
{
    // The variants share these default values and differ only in ThemeKind.
    PlatformColorValues values = Themes::Fluent::DefaultFluentPalette();
    switch (theme) {
    case ReferenceTheme::Light:
        values.ThemeKind = PlatformThemeKind::Light;
        break;
    case ReferenceTheme::Dark:
        values.ThemeKind = PlatformThemeKind::Dark;
        break;
    case ReferenceTheme::HighContrast:
        values.ThemeKind = PlatformThemeKind::HighContrast;
        break;
    }
    return values;
}

std::vector<ReferenceVariant> StandardReferenceVariants()
{
    return { { ReferenceTheme::Light, 1.0 }, { ReferenceTheme::Dark, 1.0 }, { ReferenceTheme::HighContrast, 1.0 } };
}

ReferenceScene::ReferenceScene(std::shared_ptr<Control> control, ReferenceVariant variant)
    : m_variant(variant)
    , m_control(std::move(control))
    , m_frame(std::make_shared<Border>())
    , m_window(std::make_shared<Window>())
{
    if (!m_control)
        throw std::invalid_argument("A reference scene needs a control.");
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(m_variant.scale > 0.0) || !std::isfinite(m_variant.scale))
        throw std::invalid_argument("A reference scene's scale must be positive.");
    ReferenceSceneRequireFont();
    // As the application starts: the platform's colours first, then the
    // theme, whose build reads them.
    GetApplication().ApplyPlatformColors(m_variant.PlatformColors());
    GetApplication().SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(Themes::Fluent::FluentThemeOptions {}));

    // The margin is a border's padding, not the control's own margin, which
    // its theme may set.
    m_frame->SetPadding(Thickness { Margin, Margin, Margin, Margin });
    m_frame->SetChild(m_control);
    m_window->SetFontFamily(FontFamily { ReferenceFontFamily });
    m_window->SetContent(ContentValue(std::static_pointer_cast<Visual>(m_frame)));
    m_window->SetFitToContent(FitWidth | FitHeight);
    m_window->Show(false);
    m_window->GetToolTipService()->SetDelayedCallbackScheduler(m_toolTipClock.Scheduler());
    // The order matters: the new scale comes first, then the window is fitted to its content, then
    // the pixel size is worked out from both, and only then are the frames made for the window.
    Backend().SendDpiChanged(DpiScale { m_variant.scale, m_variant.scale });
    m_window->FitToContent();
    FitPixelsToClient();
    m_frames = std::make_unique<WindowCpuFrames>(*m_window);
    // This picture is dropped. It runs the posted work and renders one frame before the test first
    // touches the scene.
    Capture();
}

ReferenceScene::~ReferenceScene()
{
    m_popupFrames.clear();
    // The frames were made from the window, so they go before it closes. Posted work is run last,
    // so that what closing leaves in the queue is not left behind.
    m_frames.reset();
    m_window->CloseNow(WindowCloseReason::Programmatic);
    m_application.RunPosted();
}

void ReferenceScene::FitPixelsToClient() { ReferenceSceneFitPixels(Backend()); }

void ReferenceScene::MovePointer(std::optional<Point> at) { SendPointer(PointerAction::Move, ToWindow(at), {}); }

void ReferenceScene::PressPointer(std::optional<Point> at)
{
    // Worked out once, so the press lands where the move did even if the move changes the layout.
    // Moving first puts the pointer over the control before the button goes down, as with a real
    // mouse.
    const Point point = ToWindow(at);
    SendPointer(PointerAction::Move, point, {});
    SendPointer(PointerAction::Press, point, PointerButton::Left);
}

void ReferenceScene::ReleasePointer(std::optional<Point> at)
{
    SendPointer(PointerAction::Release, ToWindow(at), PointerButton::Left);
}

// Already a window position near the top left corner, so it does not go through ToWindow.
void ReferenceScene::MovePointerAway() { SendPointer(PointerAction::Move, Point { 1, 1 }, {}); }

Point ReferenceScene::ToWindow(std::optional<Point> at) const
{
    // The slot is in the coordinates of the border around the control, hence the transform from
    // m_frame. For a slot at 20, 20 of size 100 by 40 in the window, no point means the centre 70,
    // 40, and the point 5, 5 means 25, 25.
    const Rect slot = m_frame->TransformRectToVisual(*m_window, m_control->GetLastArrangeSlot());
    if (!at)
        return Point { slot.x + slot.width / 2, slot.y + slot.height / 2 };
    return Point { slot.x + at->x, slot.y + at->y };
}

void ReferenceScene::SendPointer(PointerAction action, Point windowPoint, PointerButton button)
{
    m_mouse.Send(Backend(), action, windowPoint, button);
}

RgbaImage ReferenceScene::Capture()
{
    // Posted work may still change the window's content or size, so it runs before the pixels are
    // fitted, and the pixels are fitted before the frame is rendered.
    m_application.RunPosted();
    FitPixelsToClient();
    m_frames->Render();
    return ImageOfCpuFrame(m_frames->surface);
}

std::vector<RgbaImage> ReferenceScene::CapturePopups()
{
    std::map<Window*, std::unique_ptr<WindowCpuFrames>> open;
    std::vector<RgbaImage> images;
    for (Window* shown : GetApplication().Lifetime().GetWindows()) {
        if (shown == m_window.get())
            continue;
        // A popup that was captured before keeps its frames object, which moves over to the new
        // map; a popup seen for the first time gets a new one. What stays behind in m_popupFrames
        // belongs to windows no longer listed.
        auto kept = m_popupFrames.find(shown);
        std::unique_ptr<WindowCpuFrames> frames = kept != m_popupFrames.end()
            ? std::move(kept->second)
            : std::make_unique<WindowCpuFrames>(*shown);
        ReferenceSceneFitPixels(WindowTestApplication::BackendOf(*shown));
        frames->Render();
        images.push_back(ImageOfCpuFrame(frames->surface));
        open.emplace(shown, std::move(frames));
    }
    // Frames of closed popups go without a word to their gone backends.
    m_popupFrames = std::move(open);
    return images;
}

} // namespace Tovalin::Testing
