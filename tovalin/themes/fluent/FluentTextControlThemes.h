#pragma once

#include <memory>

namespace Tovalin {
class IControlTemplate;
class ThemePackage;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The text box's template: a "PART_Root" border, which the box styles by
// mirroring its states onto it, behind the "PART_TextPresenter" TextPresenter,
// which takes the box's padding.
std::shared_ptr<IControlTemplate> CreateTextBoxTemplate();
// The plain text editor's template: "PART_Root" holding the
// "PART_TextPresenter" PlainTextPresenter, which scrolls itself.
std::shared_ptr<IControlTemplate> CreatePlainTextEditorTemplate();
// The password box's template: "PART_Root" holding the "PART_TextPresenter"
// TextPresenter and the "PART_RevealButton" button.
std::shared_ptr<IControlTemplate> CreatePasswordBoxTemplate();

} // namespace Tovalin::Themes::Fluent
