#include "tovalin/presentation/PresentationDomain.h"

#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/FocusManager.h"
#include "tovalin/tree/AccessKeyManager.h"

namespace Tovalin {
namespace {

// Stands in until the domain's creator supplies a focus manager.
class DomainWithoutFocus final : public FocusManager {
public:
    bool Focus(Control*, std::int32_t, KeyModifiers) override { return false; }
    Control* GetFocusedElement() const override { return nullptr; }
};

} // namespace

PresentationDomain::PresentationDomain(std::unique_ptr<FocusManager> focusManager)
    : m_focusManager(focusManager != nullptr ? std::move(focusManager) : std::make_unique<DomainWithoutFocus>())
    , m_accessKeys(std::make_unique<AccessKeyManager>())
    , m_inputManager(std::make_unique<InputManager>())
{
}

PresentationDomain::~PresentationDomain()
{
    m_inputManager.reset();
    m_accessKeys.reset();
    m_focusManager.reset();
}

} // namespace Tovalin
