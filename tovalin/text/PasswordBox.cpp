/*
 * Registers two inherited brush properties for PasswordBox and ties the control to its theme by
 * type. Each accessor keeps its registration or interned name in a function-local static, so the
 * work happens on the first call and later calls return the same object.
 */
#include "tovalin/text/PasswordBox.h"

#include "tovalin/text/TextBrushDefaults.h"

#include <typeinfo>

namespace Tovalin {

namespace {

constexpr PropertyFlags kPasswordBoxBrushFlags { .Inherits = true, .AffectsRender = true };

} // namespace

PasswordBox::PasswordBox() = default;
PasswordBox::~PasswordBox() = default;

const StyledProperty<std::shared_ptr<Brush>>& PasswordBox::CaretBrushProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<PasswordBox>("CaretBrush",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            Detail::MakeTextDefaultBrush(Detail::kTextCaretColor), kPasswordBoxBrushFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& PasswordBox::SelectionBackgroundProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<PasswordBox>("SelectionBackground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            Detail::MakeTextDefaultBrush(Detail::kTextSelectionBackgroundColor), kPasswordBoxBrushFlags));
    return property;
}

StringInternerId PasswordBox::RevealButtonPartName()
{
    static const StringInternerId name = StringInterner::Intern("PART_RevealButton");
    return name;
}

Control::ControlThemeKey PasswordBox::GetStyleKey() const
{
    // Keyed by the PasswordBox type itself and not by the object's dynamic type, so a derived
    // class gets this key unless it overrides the method.
    return ControlThemeKey::ForType(typeid(PasswordBox));
}

} // namespace Tovalin
