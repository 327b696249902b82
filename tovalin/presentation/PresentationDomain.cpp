/*
 * Creates and tears down the focus, access-key, input and text-input managers that a window shares
 * with its popups, and lists the services that depend on them. The list holds plain pointers
 * without owning them, so an entry must be removed before its object dies.
 */
#include "tovalin/presentation/PresentationDomain.h"

#include "tovalin/input/InputManager.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/controls/AccessKeyManager.h"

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
    // Letting the client and input method go first keeps the manager
    // reachable while the client answers.
    try {
        // A throw here skips the second call but not the resets, and the catch keeps it from
        // leaving the destructor, which would terminate the program.
        m_textInputMethodManager->SetFocusedClient(nullptr);
        m_textInputMethodManager->SetBackend(nullptr);
    } catch (...) {
    }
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
