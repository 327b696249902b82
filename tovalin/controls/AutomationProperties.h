#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/ControlReference.h"
#include "tovalin/properties/AttachedProperty.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {

class Control;

// Landmarks 0 to 3 reach UI Automation as its custom landmark with a
// localised name; 4 to 7 are its standard landmarks.
enum class AutomationLandmarkType : std::int32_t {
    Banner = 0,
    Complementary = 1,
    ContentInformation = 2,
    Region = 3,
    Form = 4,
    Main = 5,
    Navigation = 6,
    Search = 7,
};

enum class AutomationLiveSetting : std::int32_t {
    Off = 0,
    Polite = 1,
    Assertive = 2,
};

// The automation views that list an element. Default leaves parts of a
// control template out of both views.
enum class AccessibilityView : std::int32_t {
    Default = 0,
    Raw = 1,
    Control = 2,
    Content = 3,
};

// What assistive technology is told about a control: attached to any
// Control, none inherited down the tree.
class AutomationProperties {
public:
    AutomationProperties() = delete;

    template <class T>
    using Property = AttachedProperty<AutomationProperties, Control, T>;

    static const Property<std::string>& AcceleratorKeyProperty();
    static const Property<std::string>& AccessKeyProperty();
    static const Property<AccessibilityView>& AccessibilityViewProperty();
    static const Property<std::string>& AutomationIdProperty();
    static const Property<std::string>& ClassNameOverrideProperty();
    static const Property<std::optional<AutomationControlType>>& ControlTypeOverrideProperty();
    // 0 is no heading, 1 to 9 heading levels; anything else is refused.
    static const Property<std::int32_t>& HeadingLevelProperty();
    static const Property<std::string>& HelpTextProperty();
    static const Property<std::string>& ItemStatusProperty();
    static const Property<std::string>& ItemTypeProperty();
    static const Property<ControlReference>& LabeledByProperty();
    static const Property<std::optional<AutomationLandmarkType>>& LandmarkTypeProperty();
    static const Property<AutomationLiveSetting>& LiveSettingProperty();
    static const Property<std::string>& NameProperty();

    static std::string GetAcceleratorKey(const Control& control);
    static std::string GetAccessKey(const Control& control);
    static AccessibilityView GetAccessibilityView(const Control& control);
    static void SetAccessibilityView(Control& control, AccessibilityView value);
    static std::string GetAutomationId(const Control& control);
    static std::string GetClassNameOverride(const Control& control);
    static std::optional<AutomationControlType> GetControlTypeOverride(const Control& control);
    static std::int32_t GetHeadingLevel(const Control& control);
    static std::string GetHelpText(const Control& control);
    static std::string GetItemStatus(const Control& control);
    static std::string GetItemType(const Control& control);
    // Null when unset or when the labelling control is gone.
    static std::shared_ptr<Control> GetLabeledBy(const Control& control);
    static void SetLabeledBy(Control& control, Control* labelledBy);
    static std::optional<AutomationLandmarkType> GetLandmarkType(const Control& control);
    static AutomationLiveSetting GetLiveSetting(const Control& control);
    static void SetLiveSetting(Control& control, AutomationLiveSetting value);
    static std::string GetName(const Control& control);
    static void SetName(Control& control, std::string value);

    // The localised landmark name UI Automation reports with the custom
    // landmark; empty for the standard landmarks and for none.
    static const char* LandmarkTypeString(std::optional<AutomationLandmarkType> landmark) noexcept;
};

} // namespace Tovalin
