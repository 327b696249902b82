/*
 * Gives a text block's foreground a reference to a named theme resource instead of a fixed brush,
 * set at the local layer.
 */
#include "app/windows/SecondaryForeground.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/text/TextBlock.h"

namespace Scrivlet {

void SetSecondaryForeground(Tovalin::TextBlock& text)
{
    text.SetResourceReference(Tovalin::TextElement::ForegroundProperty(),
        Tovalin::NamedResourceReference { "TextFillColorSecondary", 1 }, Tovalin::ValueSource::Local);
}

} // namespace Scrivlet
