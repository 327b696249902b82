/*
 * Defines the attached properties that describe a control to accessibility clients, with typed
 * access to them. Each property method registers its descriptor on the first call and returns the
 * same one from then on. The getters and setters pass that descriptor to GetValue and SetValue of
 * the control, so the values belong to the control and only the descriptors are kept here.
 * LandmarkTypeString stands apart and turns a landmark type into fixed text.
 */
#include "tovalin/controls/AutomationProperties.h"

#include "tovalin/controls/Control.h"

#include <utility>

namespace Tovalin {

namespace {

// Function-local statics give each descriptor one registration, safe from
// any thread's first use.
template <class T>
const AutomationProperties::Property<T>* AutomationPropertiesRegister(const char* name, T defaultValue)
{
    // Goes through the metadata constructor with a default value only; a property that needs a
    // validator has to call Register itself, as HeadingLevelProperty does.
    return AutomationProperties::Property<T>::Register(name, StyledPropertyMetadata<T>(std::move(defaultValue)));
}

// Fixes T to std::string, so the text properties share one type and one default.
const AutomationProperties::Property<std::string>* AutomationPropertiesRegisterText(const char* name)
{
    return AutomationPropertiesRegister<std::string>(name, std::string {});
}

} // namespace

const AutomationProperties::Property<std::string>& AutomationProperties::AcceleratorKeyProperty()
{
    // The static holds a pointer to the descriptor, so the returned reference stays the same from
    // call to call. The other property methods follow this pattern.
    static const auto* property = AutomationPropertiesRegisterText("AcceleratorKey");
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::AccessKeyProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("AccessKey");
    return *property;
}

const AutomationProperties::Property<AccessibilityView>& AutomationProperties::AccessibilityViewProperty()
{
    // T is deduced from the default value, so the default must have exactly the type named in the
    // return type.
    static const auto* property = AutomationPropertiesRegister("AccessibilityView", AccessibilityView::Default);
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::AutomationIdProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("AutomationId");
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::ClassNameOverrideProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("ClassNameOverride");
    return *property;
}

// An empty optional means that nothing is overridden. That differs from
// AutomationControlType::None, which is a value of its own and can be set as an override.
const AutomationProperties::Property<std::optional<AutomationControlType>>&
AutomationProperties::ControlTypeOverrideProperty()
{
    static const auto* property
        = AutomationPropertiesRegister("ControlTypeOverride", std::optional<AutomationControlType> {});
    return *property;
}

const AutomationProperties::Property<std::int32_t>& AutomationProperties::HeadingLevelProperty()
{
    // Levels 0 to 9 pass the validator and 10 does not; -1 read unsigned is 4294967295 and fails
    // as well. The default of 0 lies within the range.
    static const auto* property = Property<std::int32_t>::Register("HeadingLevel",
        StyledPropertyMetadata<std::int32_t>(0).SetValidator([](const std::int32_t& value) {
            // Read unsigned, so every negative level is out of range too.
            return static_cast<std::uint32_t>(value) <= 9U;
        }));
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::HelpTextProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("HelpText");
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::ItemStatusProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("ItemStatus");
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::ItemTypeProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("ItemType");
    return *property;
}

// Holds a ControlReference instead of a bare pointer; GetLabeledBy and SetLabeledBy convert at the
// edges, so callers never handle the wrapper.
const AutomationProperties::Property<ControlReference>& AutomationProperties::LabeledByProperty()
{
    static const auto* property = AutomationPropertiesRegister("LabeledBy", ControlReference {});
    return *property;
}

// Optional, because the absence of a landmark is a state of its own beside the landmark types.
const AutomationProperties::Property<std::optional<AutomationLandmarkType>>&
AutomationProperties::LandmarkTypeProperty()
{
    static const auto* property
        = AutomationPropertiesRegister("LandmarkType", std::optional<AutomationLandmarkType> {});
    return *property;
}

// Off is the default, so a control takes part in live announcements only after a setting is chosen
// for it.
const AutomationProperties::Property<AutomationLiveSetting>& AutomationProperties::LiveSettingProperty()
{
    static const auto* property = AutomationPropertiesRegister("LiveSetting", AutomationLiveSetting::Off);
    return *property;
}

const AutomationProperties::Property<std::string>& AutomationProperties::NameProperty()
{
    static const auto* property = AutomationPropertiesRegisterText("Name");
    return *property;
}

// Returns a copy, as the other text getters do, so the result does not change when the property is
// set later.
std::string AutomationProperties::GetAcceleratorKey(const Control& control)
{
    return control.GetValue<std::string>(AcceleratorKeyProperty());
}

// Reads only the text stored under this property; it does not consult the keys registered with
// AccessKeyManager.
std::string AutomationProperties::GetAccessKey(const Control& control)
{
    return control.GetValue<std::string>(AccessKeyProperty());
}

AccessibilityView AutomationProperties::GetAccessibilityView(const Control& control)
{
    return control.GetValue<AccessibilityView>(AccessibilityViewProperty());
}

void AutomationProperties::SetAccessibilityView(Control& control, AccessibilityView value)
{
    control.SetValue<AccessibilityView>(AccessibilityViewProperty(), value);
}

std::string AutomationProperties::GetAutomationId(const Control& control)
{
    return control.GetValue<std::string>(AutomationIdProperty());
}

std::string AutomationProperties::GetClassNameOverride(const Control& control)
{
    return control.GetValue<std::string>(ClassNameOverrideProperty());
}

// Callers must test the optional before they use it, since a control without an override yields an
// empty one.
std::optional<AutomationControlType> AutomationProperties::GetControlTypeOverride(const Control& control)
{
    return control.GetValue<std::optional<AutomationControlType>>(ControlTypeOverrideProperty());
}

// With no value set this yields the default level, 0.
std::int32_t AutomationProperties::GetHeadingLevel(const Control& control)
{
    return control.GetValue<std::int32_t>(HeadingLevelProperty());
}

std::string AutomationProperties::GetHelpText(const Control& control)
{
    return control.GetValue<std::string>(HelpTextProperty());
}

std::string AutomationProperties::GetItemStatus(const Control& control)
{
    return control.GetValue<std::string>(ItemStatusProperty());
}

std::string AutomationProperties::GetItemType(const Control& control)
{
    return control.GetValue<std::string>(ItemTypeProperty());
}

// The result is a shared pointer, so a label that is returned stays alive for as long as the
// caller holds it.
std::shared_ptr<Control> AutomationProperties::GetLabeledBy(const Control& control)
{
    return control.GetValue<ControlReference>(LabeledByProperty()).Get();
}

// Takes a plain pointer and wraps it, because the property stores a ControlReference.
void AutomationProperties::SetLabeledBy(Control& control, Control* labelledBy)
{
    control.SetValue<ControlReference>(LabeledByProperty(), ControlReference(labelledBy));
}

std::optional<AutomationLandmarkType> AutomationProperties::GetLandmarkType(const Control& control)
{
    return control.GetValue<std::optional<AutomationLandmarkType>>(LandmarkTypeProperty());
}

AutomationLiveSetting AutomationProperties::GetLiveSetting(const Control& control)
{
    return control.GetValue<AutomationLiveSetting>(LiveSettingProperty());
}

void AutomationProperties::SetLiveSetting(Control& control, AutomationLiveSetting value)
{
    control.SetValue<AutomationLiveSetting>(LiveSettingProperty(), value);
}

std::string AutomationProperties::GetName(const Control& control)
{
    return control.GetValue<std::string>(NameProperty());
}

// Taken by value and moved on, so a caller passing a temporary string pays for no extra copy.
void AutomationProperties::SetName(Control& control, std::string value)
{
    control.SetValue<std::string>(NameProperty(), std::move(value));
}

// Returns string literals on every path, so the result is never null, must not be freed and stays
// valid for the whole run.
const char* AutomationProperties::LandmarkTypeString(std::optional<AutomationLandmarkType> landmark) noexcept
{
    // Must come before the switch, because dereferencing an empty optional is undefined.
    if (!landmark.has_value())
        return "";
    switch (*landmark) {
    case AutomationLandmarkType::Banner:
        return "banner";
    case AutomationLandmarkType::Complementary:
        return "complementary";
    case AutomationLandmarkType::ContentInformation:
        return "content information";
    case AutomationLandmarkType::Region:
        return "region";
    // Landmark types without a case above get the same result as no landmark. A newly added type
    // lands here until it is given its own case.
    default:
        return "";
    }
}

} // namespace Tovalin
