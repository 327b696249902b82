#pragma once

#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/IHostedVisualTreeRoot.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/Visual.h"

#include <memory>
#include <vector>

namespace Tovalin::KeysTesting {

// The visual-root side of a fake window: it is its own root and, like a real
// one, moves a leaving visual's generation on before any service hears of it.
class FakeVisualRoot : public Visual, public Testing::InertVisualRoot {
public:
    // Runs after the members of a derived class are gone. Virtual calls made from here stop at
    // this class, so OnVisualLeft is the empty version and the destroyed access keys of a
    // FakeTopLevel are not touched.
    ~FakeVisualRoot() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    void OnVisualDetached(Visual& visual) override
    {
        // Must come before the hook, so that code reacting to the departure can no longer resolve
        // older references to the visual.
        ElementReference::AdvanceGeneration(visual);
        OnVisualLeft(visual);
    }
    void OnVisualDetachedNoThrow(Visual& visual) noexcept override
    {
        // Keeps the same order as the throwing variant, so references end on either path.
        ElementReference::AdvanceGeneration(visual);
        OnVisualLeft(visual);
    }

protected:
    virtual void OnVisualLeft(Visual&) noexcept {}
};

class FakeFocusManager : public FocusManager {
public:
    bool Focus(Control* element, std::int32_t navigationMethod, KeyModifiers) override
    {
        // Recorded even when the request is refused below.
        lastNavigationMethod = navigationMethod;
        // A null element is refused and the earlier focus stays in place; nothing is cleared.
        if (element == nullptr)
            return false;
        focused = ElementReference(element);
        return true;
    }
    // The cast relies on the stored reference pointing to a Control. Focus ensures that, but a
    // test that assigns the public field directly must keep to it.
    Control* GetFocusedElement() const override { return static_cast<Control*>(focused.ResolveIfAlive()); }

    ElementReference focused;
    // Tells a test that Focus has not been called yet.
    std::int32_t lastNavigationMethod = -1;
};

// A top level with one content element, its focus and its access keys.
class FakeTopLevel : public FakeVisualRoot, public IInputRoot {
public:
    static std::shared_ptr<FakeTopLevel> Create()
    {
        auto topLevel = std::make_shared<FakeTopLevel>();
        // Done after construction, when a shared owner exists and virtual calls reach the complete
        // type; a constructor would offer neither.
        topLevel->AttachToVisualRoot(topLevel.get());
        return topLevel;
    }

    void SetContent(std::shared_ptr<Visual> content)
    {
        // The old content leaves before the new one enters. Setting the same content again
        // therefore detaches and reattaches it, and null only removes.
        if (m_content != nullptr)
            RemoveChild(m_content);
        m_content = std::move(content);
        if (m_content != nullptr)
            AddChild(m_content);
    }

    Visual* GetRootElement() const override { return const_cast<FakeTopLevel*>(this); }
    // Null while there is no content, and also if the content is a visual but not a Control.
    Control* GetRootControl() const override { return dynamic_cast<Control*>(m_content.get()); }
    FocusManager* GetFocusManager() const override { return &focus; }
    AccessKeyManager* GetAccessKeyManager() const override { return &accessKeys; }

    // Mutable because the const getters above hand out pointers through which callers change these
    // members.
    mutable FakeFocusManager focus;
    mutable AccessKeyManager accessKeys;

protected:
    // Tells the access keys about a visual that left the tree.
    void OnVisualLeft(Visual& visual) noexcept override { accessKeys.OnElementDetached(visual); }

private:
    std::shared_ptr<Visual> m_content;
};

// The root of a popup window hosted by a top level.
class FakePopupRoot : public FakeVisualRoot, public IHostedVisualTreeRoot {
public:
    static std::shared_ptr<FakePopupRoot> Create(IVisualRoot* host)
    {
        auto popup = std::make_shared<FakePopupRoot>();
        // The host is set before attaching, so GetHostRoot already answers during the attachment.
        popup->m_host = host;
        popup->AttachToVisualRoot(popup.get());
        return popup;
    }

    IVisualRoot* GetHostRoot() const override { return m_host; }

private:
    // Not owned: the host has to outlive the use of this pointer.
    IVisualRoot* m_host = nullptr;
};

class TestButton : public Control, public IClickableControl {
public:
    void PerformClick() override { ++clicks; }
    int clicks = 0;
};

class RecordingCommand : public ICommand {
public:
    bool CanExecute(const CommandParameter&, LogicalObject*) override { return canExecute; }
    void Execute(const CommandParameter&, LogicalObject* target) override
    {
        ++executions;
        lastTarget = target;
    }
    // Drops the callback, so changing canExecute notifies nobody; the new value shows at the next
    // CanExecute call.
    Subscription SubscribeCanExecuteChanged(std::function<void()>) override { return {}; }

    bool canExecute = true;
    int executions = 0;
    // The target of the latest Execute, kept without ownership; read it only while that element
    // lives.
    LogicalObject* lastTarget = nullptr;
};

// A control that carries a command, as a menu item does.
class CommandSourceControl : public Control, public ICommandSource {
public:
    void SetCommand(std::shared_ptr<ICommand> value) override { command = std::move(value); }
    std::shared_ptr<ICommand> GetCommand() const override { return command; }
    // Parameter and target are ignored, and their getters report an empty parameter and null; only
    // the command is kept.
    void SetCommandParameter(CommandParameter) override {}
    CommandParameter GetCommandParameter() const override { return {}; }
    void SetCommandTarget(LogicalObject*) override {}
    LogicalObject* GetCommandTarget() const override { return nullptr; }
    void RefreshCanExecute() override {}

    std::shared_ptr<ICommand> command;
};

} // namespace Tovalin::KeysTesting
