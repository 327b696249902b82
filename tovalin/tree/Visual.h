#pragma once

#include "tovalin/tree/LogicalObject.h"

namespace Tovalin {

class IVisualRoot;
class Visual;

struct VisualTreeAttachmentArgs {
    IVisualRoot* Root = nullptr;
    Visual* Parent = nullptr;
};

// The element that owns a place in the visual tree. This form knows only its
// attachment to a visual root; visual children, layout and rendering come
// with the rest of the tree.
class Visual : public LogicalObject {
public:
    Visual();
    ~Visual() override;

    IVisualRoot* GetVisualRoot() const;
    bool IsAttachedToVisualTree() const;

    void AttachToVisualRoot(IVisualRoot* root);
    void DetachFromVisualRoot(IVisualRoot* root);

protected:
    // Overrides call the base, which tells the styled object's observers that
    // the element's place in the tree changed.
    virtual void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args);
    virtual void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args);

private:
    IVisualRoot* m_visualRoot = nullptr;
};

} // namespace Tovalin
