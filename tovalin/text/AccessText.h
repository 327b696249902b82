#pragma once

#include "tovalin/text/TextBlock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tovalin {

class IVisualRoot;

struct AccessTextParseResult {
    std::string displayText;
    // The bytes of one UTF-8 code point; empty when the text names no key.
    std::string accessKey;
    // Byte offset of the key in the display text.
    std::uint64_t accessKeyIndex = 0;
    bool hasAccessKey = false;
};

// Text whose first "_" marks the next character as the element's access key;
// "__" stands for one underscore. The marker is not shown; the key is
// registered with the access keys of the hosting window while the element is
// in a tree, and underlined while that window shows access keys.
class AccessText : public TextBlock {
public:
    AccessText();
    ~AccessText() override;

    static AccessTextParseResult Parse(std::string text);
    static std::string StripAccessKeyMarkers(std::string_view text);

    std::string GetDisplayText() const;
    std::string GetAccessKey() const;
    // The key this element has registered; empty when none.
    const std::string& GetRegisteredKey() const noexcept { return m_registeredKey; }

    void RegisterAccessKey();
    void UnregisterAccessKey();

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;

protected:
    // Measure and render lay out the display text, through the text block's kept layout.
    std::string GetLayoutText() const override;

private:
    void RegisterAccessKeyIn(IVisualRoot* root);
    void UnregisterAccessKeyIn(IVisualRoot* root);

    std::string m_registeredKey;
};

} // namespace Tovalin
