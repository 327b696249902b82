#pragma once

#include "tovalin/platform/IDesktopCaptureService.h"
#include "tovalin/rendering/Bitmap.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A desktop capture service whose captures wait until the test finishes them. Like the platform's, a
// capture's callback runs later on the UI thread, and the callback of a cancelled capture is dropped unrun
// once its worker would be done (DropCancelled).
class FakeDesktopCaptureService final : public IDesktopCaptureService {
public:
    struct Pending {
        DesktopCaptureRequest request;
        std::function<void(DesktopCaptureResult)> callback;
        AsyncOperationCompleter completer;
    };

    // What GetCaptureSupport answers for every kind.
    std::int32_t support = 0;
    // Runs before each capture is queued; may throw to fail the request.
    std::function<void(const DesktopCaptureRequest&)> onCapture;
    // Every request, in order.
    std::vector<DesktopCaptureRequest> requests;
    // Captures not finished yet, oldest first.
    std::deque<Pending> pending;

    std::int32_t GetCaptureSupport(DesktopCaptureKind) override { return support; }

    AsyncOperation CaptureAsync(const DesktopCaptureRequest& request,
        std::function<void(DesktopCaptureResult)> callback) override
    {
        if (onCapture)
            onCapture(request);
        requests.push_back(request);
        AsyncOperationCompleter completer = Internal::AsyncOperationState::Create({});
        AsyncOperation operation = completer.GetOperation();
        pending.push_back({request, std::move(callback), std::move(completer)});
        return operation;
    }

    // Finishes the oldest pending capture with the result; a cancelled one is dropped without its callback.
    // Answers whether the callback ran.
    bool FinishOldest(DesktopCaptureResult result)
    {
        if (pending.empty())
            return false;
        Pending capture = std::move(pending.front());
        pending.pop_front();
        if (capture.completer.IsCancellationRequested())
            return false;
        capture.completer.Complete(AsyncOperationStatus::Completed, {});
        capture.callback(std::move(result));
        return true;
    }

    // Drops the callbacks of cancelled captures; answers how many went.
    std::size_t DropCancelled()
    {
        return std::erase_if(pending, [](const Pending& capture) { return capture.completer.IsCancellationRequested(); });
    }

    // A successful result holding an opaque bitmap of one colour (B, G, R bytes).
    static DesktopCaptureResult SolidResult(std::int32_t width, std::int32_t height, std::uint8_t blue,
        std::uint8_t green, std::uint8_t red)
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = blue;
            pixels[i + 1] = green;
            pixels[i + 2] = red;
            pixels[i + 3] = 255;
        }
        DesktopCaptureResult result;
        result.Status = DesktopCaptureStatus::Succeeded;
        result.Image = std::make_shared<Bitmap>(PixelSize{width, height}, Bitmap::FormatBgra8888, std::move(pixels),
            width * 4);
        return result;
    }

    static DesktopCaptureResult FailedResult(std::int32_t status)
    {
        DesktopCaptureResult result;
        result.Status = static_cast<DesktopCaptureStatus>(status);
        return result;
    }
};

} // namespace Tovalin::Testing
