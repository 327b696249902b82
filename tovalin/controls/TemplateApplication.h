#pragma once

#include <memory>

namespace Tovalin {

class IControlTemplate;
class LogicalObject;
class NameScope;
class TemplateInstance;
class TemplatedControl;
class Visual;
struct TemplatePartKey;

// Applies a templated control's "Template" and takes its instances down.
// An application ends with the new template fully applied, the previous
// instance put back, or no template at all; never with half of either.
// Works on the control's template state, which only it changes.
class TemplateApplication {
public:
    using InstanceSlot = std::unique_ptr<TemplateInstance>;

    explicit TemplateApplication(TemplatedControl& control) noexcept : m_control(&control) {}

    // Answers whether a template change was committed.
    bool ApplyRequestedTemplate();
    // Quiet teardown of the active and the retired instances.
    void TearDownAll();

private:
    bool KeepsActiveInstanceFor(const std::shared_ptr<IControlTemplate>& requested) const;
    InstanceSlot BuildTemplateInstance(const std::shared_ptr<IControlTemplate>& requested);
    void VerifyTemplateIs(const std::shared_ptr<IControlTemplate>& requested, const char* message) const;
    void ChangeTemplateOrRestore(const std::shared_ptr<IControlTemplate>& requested);
    bool RestoreCurrentInstance();
    InstanceSlot DetachActiveInstance();
    void AttachNewInstance(InstanceSlot built, InstanceSlot& old, const std::shared_ptr<IControlTemplate>& requested);
    void CallOnApplyTemplate(TemplateInstance& instance, bool& entered);
    void CallOnTemplateChangingQuietly() noexcept;
    void DiscardRetiredInstances();

    // Staging
    void StageTemplateInstance(TemplateInstance& instance);
    bool CanHoldTemplateRoot(Visual& root) const;
    void CheckTemplatePart(const NameScope& scope, const TemplatePartKey& key) const;

    // Attaching and detaching the root
    void AttachTemplateInstance(TemplateInstance& instance);
    void DetachTemplateRoot(TemplateInstance& instance, bool quietly);
    void ClearTemplatedParentsQuietly(LogicalObject& root);

    // Teardown
    void TrimTemplateInstance(TemplateInstance& instance);
    void DetachTemplateBindings(TemplateInstance& instance);
    void TearDownTemplateInstance(TemplateInstance& instance);
    void TearDownTemplateInstanceQuietly(TemplateInstance& instance);
    void DestroyTemplateInstance(InstanceSlot& slot) noexcept;
    bool ReinstateTemplateInstance(InstanceSlot& old) noexcept;

    TemplatedControl* m_control;
};

} // namespace Tovalin
