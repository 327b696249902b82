#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/IHostedVisualTreeRoot.h"
#include "tovalin/tree/Visual.h"

#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A top level (or, given a host, a popup root) for input tests: a visual
// that is its own visual and input root and writes the pointer-capture
// calls it receives into a shared log as "<name> capture <id>",
// "<name> release <id>" and "<name> changed <id>".
class FakeInputRoot : public Visual, public InertVisualRoot, public IInputRoot, public IHostedVisualTreeRoot {
public:
    static std::shared_ptr<FakeInputRoot> Create(
        std::string name, std::vector<std::string>* log = nullptr, IVisualRoot* host = nullptr)
    {
        auto root = std::make_shared<FakeInputRoot>();
        root->name = std::move(name);
        root->log = log;
        root->host = host;
        root->AttachToVisualRoot(root.get());
        return root;
    }

    ~FakeInputRoot() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    std::shared_ptr<Visual> AddElement(std::shared_ptr<Visual> parent = nullptr)
    {
        auto element = std::make_shared<Visual>();
        (parent != nullptr ? parent.get() : static_cast<Visual*>(this))->AddChild(element);
        return element;
    }

    Visual* GetRootElement() const override { return const_cast<FakeInputRoot*>(this); }
    Control* GetRootControl() const override { return nullptr; }
    FocusManager* GetFocusManager() const override { return nullptr; }
    AccessKeyManager* GetAccessKeyManager() const override { return nullptr; }
    IVisualRoot* GetHostRoot() const override { return host; }
    const DispatcherHandle* GetDispatcher() const override
    {
        return dispatcher != nullptr ? dispatcher : Visual::GetDispatcher();
    }

    void SetPlatformPointerCapture(InputDeviceHandle, std::int32_t pointerId, PointerType, bool capture,
        std::uint64_t) override
    {
        Write((capture ? " capture " : " release ") + std::to_string(pointerId));
    }
    void OnPointerCaptureChanged(InputDeviceHandle, std::int32_t pointerId, PointerType, bool, std::uint64_t) override
    {
        Write(" changed " + std::to_string(pointerId));
    }

    std::string name;
    std::vector<std::string>* log = nullptr;
    IVisualRoot* host = nullptr;
    // What the root reports as its window's dispatcher; null by default.
    const DispatcherHandle* dispatcher = nullptr;

private:
    void Write(const std::string& entry)
    {
        if (log != nullptr)
            log->push_back(name + entry);
    }
};

} // namespace Tovalin::Testing
