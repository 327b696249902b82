/*
 * Records the resource, style and data template notifications a window receives, then hands each
 * to Window.
 */
#pragma once

#include "tovalin/presentation/Window.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"

#include <vector>

namespace Tovalin::Testing {

// A window that counts the change notifications the application passes down its tree.
class RecordingWindow final : public Window {
public:
    // Kinds stay in order of arrival, repeats included, and nothing here clears them.
    std::vector<ResourceChangeKind> resourceChanges;
    int styleNotifications = 0;
    int dataTemplateNotifications = 0;

protected:
    void OnResourcesChanged(const ResourceChangedEventArgs& args) override
    {
        resourceChanges.push_back(args.kind);
        // Without the base call, a recorded window would skip Window's own handling of the change.
        Window::OnResourcesChanged(args);
    }
    void OnStylesChanged() override
    {
        ++styleNotifications;
        Window::OnStylesChanged();
    }
    void OnDataTemplatesChanged() override
    {
        ++dataTemplateNotifications;
        Window::OnDataTemplatesChanged();
    }
};

} // namespace Tovalin::Testing
