/*
 * Keeps data templates in order and picks the one that fits a content value best. Resolve asks
 * each template for a score, Candidates keeps the leader and counts its ties, and the count
 * decides between found, ambiguous and the result's initial status. Operations check that they run
 * on the thread that constructed the collection, and Add is refused once Seal was called.
 */
#include "tovalin/properties/DataTemplateCollection.h"

#include "tovalin/runtime/DemangledTypeName.h"
#include "tovalin/runtime/Dispatcher.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {

namespace {

// The compiler's readable spelling of the type, as the platform's type name.
std::string PlatformTypeName(const std::type_info* type)
{
    if (type == nullptr)
        return "<invalid>";
    return DemangledTypeName(*type);
}

std::string AmbiguityMessage(const std::type_info* runtimeType, std::int32_t priority)
{
    return "Ambiguous DataTemplate resolution for runtime type " + PlatformTypeName(runtimeType) + " at priority "
        + std::to_string(priority) + ".";
}

} // namespace

// The best score so far, its priority, and how many templates tie on both.
struct DataTemplateCollection::Candidates {
    std::shared_ptr<IDataTemplate> best;
    std::int32_t score = 0;
    std::int32_t priority = 0;
    std::size_t count = 0;

    // Scores and priorities of 5/0, 5/2, 5/2 and 3/9 in turn: the second replaces the first, the
    // third raises count to 2, and the fourth loses on score despite its priority, so the result
    // is ambiguous at priority 2.
    void Consider(const std::shared_ptr<IDataTemplate>& candidate, std::int32_t candidateScore)
    {
        if (count == 0 || candidateScore > score) {
            TakeAlone(candidate, candidateScore, candidate->Priority());
            return;
        }
        if (candidateScore < score)
            return;
        std::int32_t candidatePriority = candidate->Priority();
        if (candidatePriority > priority)
            TakeAlone(candidate, candidateScore, candidatePriority);
        else if (candidatePriority == priority)
            ++count;
    }

    void TakeAlone(const std::shared_ptr<IDataTemplate>& candidate, std::int32_t candidateScore, std::int32_t candidatePriority)
    {
        best = candidate;
        score = candidateScore;
        priority = candidatePriority;
        // Starting again at 1 forgets the ties of the beaten leader.
        count = 1;
    }
};

DataTemplateCollection::DataTemplateCollection() : m_ownerThreadId(CurrentThreadId()) {}

DataTemplateCollection::~DataTemplateCollection() = default;

void DataTemplateCollection::Add(std::shared_ptr<IDataTemplate> dataTemplate)
{
    VerifyOwnerThread(*this);
    if (m_sealed)
        throw std::logic_error("A sealed DataTemplateCollection cannot be modified.");
    m_templates.push_back(std::move(dataTemplate));
    // Emitted after the append, so a subscriber that resolves at once already sees the new
    // template.
    m_changed.Emit();
}

bool DataTemplateCollection::IsEmpty() const
{
    VerifyOwnerThread(*this);
    return m_templates.empty();
}

void DataTemplateCollection::Seal()
{
    VerifyOwnerThread(*this);
    m_sealed = true;
}

bool DataTemplateCollection::IsSealed() const
{
    VerifyOwnerThread(*this);
    return m_sealed;
}

Subscription DataTemplateCollection::SubscribeChanged(std::function<void()> callback)
{
    VerifyOwnerThread(*this);
    return m_changed.Connect(std::move(callback));
}

DataTemplateResolution DataTemplateCollection::Resolve(const ValueBox& content) const
{
    VerifyOwnerThread(*this);
    DataTemplateResolution result;
    result.runtimeType = GetContentRuntimeType(content);

    // By index and with a held reference: a template's Match may add to this collection.
    Candidates candidates;
    // The size is read again on each round, so templates added by a Match call take part in the
    // same resolution.
    for (std::size_t index = 0; index < m_templates.size(); ++index) {
        std::shared_ptr<IDataTemplate> candidate = m_templates[index];
        if (!candidate)
            continue;
        std::int32_t score = candidate->Match(content);
        // Zero means no match; a negative score still counts and can win when nothing scores
        // higher.
        if (score != 0)
            candidates.Consider(candidate, score);
    }

    if (candidates.count == 1) {
        result.status = DataTemplateResolutionStatus::Found;
        result.dataTemplate = DataTemplateRef(std::move(candidates.best));
    } else if (candidates.count > 1) {
        result.status = DataTemplateResolutionStatus::Ambiguous;
        result.message = AmbiguityMessage(result.runtimeType, candidates.priority);
    }
    return result;
}

} // namespace Tovalin
