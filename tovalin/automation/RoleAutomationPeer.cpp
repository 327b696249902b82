/*
 * Works out a control's automation name, access key and accelerator key from what the control
 * displays. The key getters ask the explicit automation properties first and then fall back to the
 * owner's text, header, content or gestures. A name comes either from GetNameCore, as text taken
 * from the owner, or from GetNameSourcePeer, as another peer that stands for the label or content.
 * Both use NameTextOf for the header, so they agree on whether it supplies a name.
 */
#include "tovalin/automation/RoleAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/text/AccessText.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/IContentControl.h"
#include "tovalin/controls/IHeadered.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/controls/HotKeyManager.h"

#include <utility>

namespace Tovalin {
namespace {

// What a header or content value says as a name: a string's display text,
// or the name a control's peer reports.
std::string NameTextOf(const ContentValue& value)
{
    // Parsing removes the access key markup, so the name is the text as displayed rather than the
    // raw string.
    if (const auto* text = value.GetData().TryUnbox<std::string>())
        return AccessText::Parse(*text).displayText;
    // An element that is a control is asked for its own peer's name, which can recurse through
    // nested content. A missing or non-control element fails the cast and gives an empty name.
    if (auto* control = dynamic_cast<Control*>(value.GetElement().get()))
        return control->GetAutomationPeer()->GetName();
    return {};
}

std::string AccessKeyOf(const ContentValue& value)
{
    if (const auto* text = value.GetData().TryUnbox<std::string>())
        return AccessText::Parse(*text).accessKey;
    // Only an AccessText element supplies a key here; unlike NameTextOf, this does not ask other
    // controls through their peers.
    if (const auto* accessText = dynamic_cast<const AccessText*>(value.GetElement().get()))
        return accessText->GetAccessKey();
    return {};
}

std::shared_ptr<AutomationPeer> PeerOf(const std::shared_ptr<Visual>& visual)
{
    auto* control = dynamic_cast<Control*>(visual.get());
    return control != nullptr ? control->GetAutomationPeer() : nullptr;
}

} // namespace

RoleAutomationPeer::RoleAutomationPeer(Control& owner, AutomationControlType controlType, std::string className)
    : ControlAutomationPeer(owner)
    , m_controlType(controlType)
    , m_className(std::move(className))
{
}

std::string RoleAutomationPeer::GetAcceleratorKey() const
{
    // The first non-empty source wins: the automation property, then a menu item's input gesture,
    // then the registered hot key. The last is returned even when its text is empty.
    const Control& owner = RequireOwner();
    std::string key = AutomationProperties::GetAcceleratorKey(owner);
    if (!key.empty())
        return key;
    if (const auto* menuItem = dynamic_cast<const MenuItem*>(&owner)) {
        key = menuItem->GetInputGesture().ToString();
        if (!key.empty())
            return key;
    }
    return HotKeyManager::GetHotKey(owner).ToString();
}

std::string RoleAutomationPeer::GetAccessKey() const
{
    const Control& owner = RequireOwner();
    std::string key = AutomationProperties::GetAccessKey(owner);
    if (!key.empty())
        return key;
    if (const auto* accessText = dynamic_cast<const AccessText*>(&owner))
        return accessText->GetAccessKey();
    // A header without an access key does not end the search, so the content can still supply one.
    if (const auto* headered = dynamic_cast<const IHeadered*>(&owner)) {
        key = AccessKeyOf(headered->GetHeader());
        if (!key.empty())
            return key;
    }
    if (const auto* content = dynamic_cast<const IContentControl*>(&owner))
        return AccessKeyOf(content->GetContent());
    return {};
}

std::string RoleAutomationPeer::GetNameCore() const
{
    const Control& owner = RequireOwner();
    // Tested before TextBlock, so an owner that is both gives its display text rather than its raw
    // text.
    if (const auto* accessText = dynamic_cast<const AccessText*>(&owner))
        return accessText->GetDisplayText();
    if (const auto* textBlock = dynamic_cast<const TextBlock*>(&owner))
        return textBlock->GetText();
    if (const auto* headered = dynamic_cast<const IHeadered*>(&owner)) {
        std::string header = NameTextOf(headered->GetHeader());
        // An empty header falls through to the content, so a headered control with only content
        // still gets a name.
        if (!header.empty())
            return header;
    }
    if (const auto* content = dynamic_cast<const IContentControl*>(&owner))
        return NameTextOf(content->GetContent());
    return {};
}

std::shared_ptr<AutomationPeer> RoleAutomationPeer::GetNameSourcePeer() const
{
    // A source found by the base class takes precedence over anything derived from the content.
    if (std::shared_ptr<AutomationPeer> label = ControlAutomationPeer::GetNameSourcePeer())
        return label;
    Control& owner = RequireOwner();
    if (const auto* contentControl = dynamic_cast<const ContentControl*>(&owner)) {
        // Null here means the header itself names the owner, as GetNameCore does; returning the
        // content's peer would put the content ahead of the header.
        if (const auto* headered = dynamic_cast<const IHeadered*>(&owner); headered != nullptr && !NameTextOf(headered->GetHeader()).empty())
            return nullptr;
        const ContentValue content = contentControl->GetContent();
        // String content has no peer of its own, so its name is left to GetNameCore.
        if (content.GetData().TryUnbox<std::string>() != nullptr)
            return nullptr;
        if (std::shared_ptr<AutomationPeer> peer = PeerOf(content.GetElement()))
            return peer;
        const std::shared_ptr<ContentPresenter> presenter = contentControl->GetPresenter();
        // The presenter counts only while it belongs to this owner, by template or by visual
        // parent; one that is attached elsewhere would supply another control's name.
        if (presenter && (presenter->GetTemplatedParent() == &owner || presenter->GetVisualParent() == &owner))
            return presenter->GetAutomationPeer();
        return nullptr;
    }
    if (const auto* presenter = dynamic_cast<const ContentPresenter*>(&owner)) {
        const std::shared_ptr<Visual> presented = presenter->GetPresentedChild();
        // The parent check skips a child that the presenter still refers to but that now sits
        // elsewhere in the visual tree.
        if (presented && presented->GetVisualParent() == presenter)
            return PeerOf(presented);
    }
    return nullptr;
}

std::shared_ptr<AutomationPeer> CreateRoleAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string className)
{
    return std::make_shared<RoleAutomationPeer>(owner, controlType, std::move(className));
}

} // namespace Tovalin
