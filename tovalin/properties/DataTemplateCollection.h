#pragma once

#include "tovalin/properties/DataTemplateResolution.h"
#include "tovalin/properties/IDataTemplate.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tovalin {

// An ordered set of data templates held by an element, the application or a
// theme package. Owner thread only; destruction may happen anywhere.
class DataTemplateCollection {
public:
    DataTemplateCollection();
    DataTemplateCollection(const DataTemplateCollection&) = delete;
    DataTemplateCollection& operator=(const DataTemplateCollection&) = delete;
    ~DataTemplateCollection();

    // Appends the template (null is kept and ignored by resolution) and tells the subscribers.
    void Add(std::shared_ptr<IDataTemplate> dataTemplate);
    bool IsEmpty() const;
    void Seal();
    bool IsSealed() const;
    Subscription SubscribeChanged(std::function<void()> callback);

    // The best match by score, then priority; a tie in both is reported as ambiguous.
    DataTemplateResolution Resolve(const ValueBox& content) const;

    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

private:
    struct Candidates;

    std::vector<std::shared_ptr<IDataTemplate>> m_templates;
    std::uint32_t m_ownerThreadId;
    bool m_sealed = false;
    // Declared last so that it is closed before the templates go.
    Signal<> m_changed;
};

} // namespace Tovalin
