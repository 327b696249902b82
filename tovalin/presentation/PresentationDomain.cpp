#include "tovalin/presentation/PresentationDomain.h"

#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/FocusManager.h"
#include "tovalin/text/TextInputMethodManager.h"
#include "tovalin/tree/AccessKeyManager.h"

#include <algorithm>

namespace Tovalin {

PresentationDomain::PresentationDomain()
    : m_focusManager(std::make_unique<FocusManager>())
    , m_accessKeys(std::make_unique<AccessKeyManager>())
    , m_inputManager(std::make_unique<InputManager>())
    , m_textInputMethodManager(std::make_unique<TextInputMethodManager>())
{
}

PresentationDomain::~PresentationDomain()
{
    m_textInputMethodManager.reset();
    m_inputManager.reset();
    m_accessKeys.reset();
    m_focusManager.reset();
}

void PresentationDomain::AddDependentServices(PresentationServices& services)
{
    m_dependentServices.push_back(&services);
}

void PresentationDomain::RemoveDependentServices(const PresentationServices& services) noexcept
{
    std::erase(m_dependentServices, &services);
}

} // namespace Tovalin
