#include "tovalin/styling/ThemePackage.h"

#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>

namespace Tovalin {

ThemePackage::ThemePackage() = default;

void ThemePackage::SetThemeVariant(ThemeVariant variant)
{
    VerifyOwnerThread(*this);
    if (m_published)
        throw std::logic_error("A published ThemePackage is immutable.");
    m_themeVariant = variant;
}

void ThemePackage::Publish()
{
    VerifyOwnerThread(*this);
    if (m_published)
        return;
    m_resources.Seal();
    m_styles.Seal();
    m_dataTemplates.Seal();
    m_published = true;
}

} // namespace Tovalin
