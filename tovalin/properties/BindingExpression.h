/*
 * Carries values between a source object and one target property. Attach subscribes and then
 * resolves the source, and a scope change resolves it again. Refresh reads through the path,
 * converts, validates and publishes to the target; WriteSource goes the other way in the
 * source-writing modes. Both share m_writingSource and m_refreshRequested, so a refresh that
 * arrives during the binding's own write waits for its end. A failed read publishes a fallback,
 * while a failed write is only reported. SetContext has to come before Attach, and Detach is
 * final.
 */
#pragma once

#include "tovalin/properties/BindingDescriptor.h"
#include "tovalin/properties/BindingValidationError.h"
#include "tovalin/properties/DataContextValue.h"
#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/FrameworkExpressionServices.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/ValidationError.h"
#include "tovalin/properties/ValidationSourceRegistration.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/runtime/Subscription.h"

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Tovalin {

namespace Detail {

// The binding's failure reasons and messages, each kept in one place.
extern const char* const BindingSourceUnavailableReason;
// Used when TakeCurrentSource finds nothing at the time of a refresh or a write; the unavailable
// reason above belongs to the resolve step.
extern const char* const BindingSourceGoneReason;
extern const char* const BindingTargetTypeMismatchReason;
extern const char* const BindingGetterUnknownErrorReason;
extern const char* const BindingSetterUnknownErrorReason;
extern const char* const BindingValidatorUnknownErrorReason;

[[noreturn]] void ThrowSourceWritingBindingNotWritable();
[[noreturn]] void ThrowSourceWritingBindingNotLocal();
// Thrown inside WriteSource's try block, so it ends as a reported reason and does not reach the
// caller.
[[noreturn]] void ThrowBindingPathReadOnly();
// PublishFallback catches only BindingValidationError, so a rejected fallback ends as an unset
// value only if this throws that type.
[[noreturn]] void ThrowBindingTargetValueRejected();

// The binding-independent half of a binding's validation reporting: shows a
// non-valid result on the target (registering the binding as a validation
// source on first need), clears it otherwise.
void SetBindingValidationResult(const ExpressionContext& context, ValidationSubscription& subscription,
    ValidationResult result);

} // namespace Detail

// Makes a target property follow a value read from a source object through a
// path; the source-writing modes write the target's value back. Every effect
// on the target goes through the expression context, so source changes may be
// raised on any thread. Shared-owned; its handlers hold it weakly.
template <class Source, class PathValue, class TargetValue>
class BindingExpression final : public IValueExpression,
                                public std::enable_shared_from_this<BindingExpression<Source, PathValue, TargetValue>> {
public:
    using Descriptor = BindingDescriptor<Source, PathValue, TargetValue>;

    // The descriptor's own mode wins over the default. m_mode is read from m_binding, not from the
    // moved-from parameter, which needs m_binding to be declared first.
    BindingExpression(Descriptor descriptor, BindingMode defaultMode)
        : m_binding(std::move(descriptor))
        , m_mode(m_binding.mode.value_or(defaultMode))
    {
        if (IsSourceWritingMode(m_mode) && (!m_binding.path.setter || !m_binding.backConverter))
            Detail::ThrowSourceWritingBindingNotWritable();
    }

    // The handlers get their weak reference from weak_from_this, which is empty unless a
    // shared_ptr owns the object; without shared ownership they would silently do nothing.
    static std::shared_ptr<BindingExpression> Create(Descriptor descriptor, BindingMode defaultMode)
    {
        return std::make_shared<BindingExpression>(std::move(descriptor), defaultMode);
    }

    BindingMode GetMode() const noexcept { return m_mode; }
    // Why the binding last failed; empty while it never has.
    const std::string& GetLastFailureReason() const noexcept { return m_lastFailureReason; }

    void SetContext(const ExpressionContext& context) override
    {
        // Checked before the context is stored, so a refused context leaves the previous one in
        // place.
        if (IsSourceWritingMode(m_mode) && context.GetValueSource() != ValueSource::Local)
            Detail::ThrowSourceWritingBindingNotLocal();
        m_context = context;
    }

    void Attach() override
    {
        // A second Attach does nothing, and neither does one after Detach.
        if (m_attached || m_detached)
            return;
        m_attached = true;
        // The scope subscription must exist before the first resolve, because a OneTime binding
        // drops it as soon as that resolve finds a source.
        SubscribeToSourceScope();
        SubscribeToTargetChanges();
        ResolveSource();
    }

    void Detach() override
    {
        if (m_detached)
            return;
        // Set before the subscriptions go, so that a handler still reaching the expression during
        // the teardown sees the flag and returns.
        m_detached = true;
        m_sourceSubscription.Reset();
        m_scopeSubscription.Reset();
        m_targetSubscription.Reset();
        m_lostFocusSubscription.Reset();
        // Detaching must not fail: a failed recompute goes to the dispatcher.
        m_validationSubscription = ValidationSubscription();
        m_resolvedSource.reset();
        // The descriptor may own the source strongly; letting go here means a detached binding no
        // longer keeps it alive.
        m_binding.source.reset();
        m_dataContext = {};
        m_sourceObject = nullptr;
        m_context.Detach();
    }

    // The result tells whether the mode writes to the source at all, not whether this write
    // succeeded; a failed write is reported and still gives true.
    bool UpdateSource() override
    {
        if (!IsSourceWritingMode(m_mode))
            return false;
        WriteSource(m_context.GetTargetValue(), true);
        return true;
    }

    // OneWayToSource never publishes to the target: its resolve, failure and write paths all stop
    // short of Refresh and Fail.
    bool ProvidesValue() const override { return m_mode != BindingMode::OneWayToSource; }

private:
    using Self = BindingExpression<Source, PathValue, TargetValue>;

    // A strong reference where the source is owned elsewhere and may go away.
    struct CurrentSource {
        Source* object = nullptr;
        // Filled for the Source and ElementName kinds only; the other kinds hand out a plain
        // pointer.
        std::shared_ptr<Source> keepAlive;
    };

    // Wraps a member call so that it runs only while the expression lives.
    template <class Member>
    Internal::SmallFunction<void(), 16> WeakCall(Member member)
    {
        return [weak = this->weak_from_this(), member] {
            // The locked reference lasts for the whole member call, so the expression survives
            // even if the call makes its owner let go of it.
            if (std::shared_ptr<Self> self = weak.lock())
                ((*self).*member)();
        };
    }

    // Attaching

    void SubscribeToSourceScope()
    {
        switch (m_binding.sourceKind) {
        case BindingSourceKind::DataContext:
            m_scopeSubscription = Internal::FrameworkExpressionServices::SubscribeDataContextChanged(m_context, WeakCall(&Self::ResolveSource));
            break;
        case BindingSourceKind::TemplatedParent:
        // An element name is looked up again whenever the templated parent changes, through the
        // same handler.
        case BindingSourceKind::ElementName:
            m_scopeSubscription =
                Internal::FrameworkExpressionServices::SubscribeTemplatedParentChanged(m_context, WeakCall(&Self::ResolveSource));
            break;
        case BindingSourceKind::Ancestor:
            SubscribeToInheritanceChain();
            break;
        case BindingSourceKind::Source:
        case BindingSourceKind::Self:
            break;
        }
    }

    void SubscribeToInheritanceChain()
    {
        m_scopeSubscription =
            Internal::FrameworkExpressionServices::SubscribeInheritanceChainChanged(m_context, WeakCall(&Self::OnInheritanceChainChanged));
    }

    // The chain itself may be another one now: follow the new one.
    void OnInheritanceChainChanged()
    {
        if (m_detached)
            return;
        m_scopeSubscription.Reset();
        SubscribeToInheritanceChain();
        ResolveSource();
    }

    void SubscribeToTargetChanges()
    {
        if (!IsSourceWritingMode(m_mode))
            return;
        switch (m_binding.updateSourceTrigger) {
        case UpdateSourceTrigger::PropertyChanged:
            // The new value comes with the notification, so it is written directly instead of
            // being read back from the target.
            m_targetSubscription = m_context.SubscribeTargetChanged(
                [weak = this->weak_from_this()](const ValueBox& value) {
                    if (std::shared_ptr<Self> self = weak.lock())
                        self->WriteSource(value, false);
                },
                m_mode == BindingMode::TwoWay);
            break;
        case UpdateSourceTrigger::LostFocus:
            m_lostFocusSubscription = Internal::FrameworkExpressionServices::SubscribeLostFocus(m_context, WeakCall(&Self::WriteTargetValueToSource));
            break;
        // Nothing to follow: writes come from UpdateSource and, in OneWayToSource mode, from each
        // newly found source.
        case UpdateSourceTrigger::Explicit:
            break;
        }
    }

    // Forced, so the first write of a OneWayToSource binding happens even when the trigger is
    // Explicit.
    void WriteTargetValueToSource() { WriteSource(m_context.GetTargetValue(), true); }

    // Resolving the source

    void ResolveSource()
    {
        if (m_detached)
            return;
        // Clearing first means a failed lookup leaves nothing of the previous source behind, and
        // its changes no longer ask for refreshes.
        ForgetSource();
        m_sourceObject = FindSourceByKind();
        if (m_sourceObject == nullptr) {
            OnSourceMissing();
            return;
        }
        OnSourceFound(*m_sourceObject);
    }

    void ForgetSource()
    {
        m_sourceSubscription.Reset();
        m_resolvedSource.reset();
        m_dataContext = {};
        m_sourceObject = nullptr;
    }

    // A source of the wrong type fails its cast or unboxing and gives null, so it is handled
    // exactly like a missing one.
    Source* FindSourceByKind()
    {
        switch (m_binding.sourceKind) {
        case BindingSourceKind::Source:
            return TakeExplicitSource();
        case BindingSourceKind::DataContext:
            return TakeDataContextSource();
        case BindingSourceKind::Self:
            return dynamic_cast<Source*>(&m_context.GetTarget());
        case BindingSourceKind::TemplatedParent:
            return dynamic_cast<Source*>(Internal::FrameworkExpressionServices::GetTemplatedParent(m_context));
        case BindingSourceKind::ElementName:
            return TakeNamedElementSource();
        case BindingSourceKind::Ancestor:
            return FindAncestorSource();
        }
        return nullptr;
    }

    Source* TakeExplicitSource()
    {
        // The strong reference wins; the weak one is tried only without it, and gives null once
        // expired.
        std::shared_ptr<Source> source = m_binding.source ? m_binding.source : m_binding.weakSource.lock();
        m_resolvedSource = source;
        return source.get();
    }

    // The data context holds the source itself or a shared pointer to it.
    Source* TakeDataContextSource()
    {
        // Kept in the member because the returned pointer refers to an object held through this
        // context's box, and TakeCurrentSource hands the same pointer out later.
        m_dataContext = Internal::FrameworkExpressionServices::GetDataContext(m_context);
        if (!m_dataContext.value)
            return nullptr;
        if (Source* object = m_dataContext.value->template TryUnbox<Source>())
            return object;
        if (auto* pointer = m_dataContext.value->template TryUnbox<std::shared_ptr<Source>>())
            return pointer->get();
        return nullptr;
    }

    Source* TakeNamedElementSource()
    {
        // The conditional yields a temporary string, whose life the reference extends to the end
        // of the function.
        const std::string& name = m_binding.coldOptions ? m_binding.coldOptions->elementName : std::string();
        std::shared_ptr<Source> element =
            std::dynamic_pointer_cast<Source>(Internal::FrameworkExpressionServices::FindNamedElement(m_context, name));
        m_resolvedSource = element;
        return element.get();
    }

    // The level-th object of the source type above the target, never the target.
    Source* FindAncestorSource() const
    {
        // Only objects of the source type are counted. With level 2 and a chain of match, other,
        // match, found becomes 1 at the first object and 2 at the third, which is returned.
        // Without cold options the nearest match wins; a chain with too few matches gives null.
        const std::uint64_t level = m_binding.coldOptions ? m_binding.coldOptions->ancestorLevel : 1;
        std::uint64_t found = 0;
        for (PropertyObject* object = Internal::FrameworkExpressionServices::GetInheritanceParent(m_context); object != nullptr;
             object = Internal::FrameworkExpressionServices::GetInheritanceParent(*object)) {
            auto* candidate = dynamic_cast<Source*>(object);
            if (candidate != nullptr && ++found == level)
                return candidate;
        }
        return nullptr;
    }

    void OnSourceFound(Source& source)
    {
        // Subscribing before the first read means that a change between the two is not missed. A
        // path without a subscribe function is still read, but the source's later changes go
        // unnoticed.
        if ((m_mode == BindingMode::OneWay || m_mode == BindingMode::TwoWay) && m_binding.path.subscribe)
            m_sourceSubscription = m_binding.path.subscribe(source, MakeSourceChangedCallback());
        if (m_mode == BindingMode::OneWayToSource) {
            WriteTargetValueToSource();
            return;
        }
        Refresh();
        // Reached only when a source was found. Until then the subscription stays, so a OneTime
        // binding whose data context arrives late still gets its one read.
        if (m_mode == BindingMode::OneTime)
            m_scopeSubscription.Reset();
    }

    void OnSourceMissing()
    {
        // The target's value is the input in this mode, so it must not be replaced by a fallback.
        if (m_mode == BindingMode::OneWayToSource) {
            Report(Detail::BindingSourceUnavailableReason);
            return;
        }
        Fail(Detail::BindingSourceUnavailableReason);
    }

    // Called by the source on any thread: it holds the context, not the
    // expression, so the expression is never released off its owner thread.
    Internal::SmallFunction<void(), 16> MakeSourceChangedCallback()
    {
        return [context = m_context, refresh = WeakCall(&Self::Refresh)] { context.RequestUpdate(refresh); };
    }

    // The source of the moment, for refreshes and writes.
    CurrentSource TakeCurrentSource() const
    {
        // Looks the source up afresh where it may have gone since the resolve: weak references are
        // locked and tree positions walked again. The DataContext and Self kinds reuse
        // m_sourceObject, backed by the stored context and by the target itself.
        switch (m_binding.sourceKind) {
        case BindingSourceKind::Source:
        case BindingSourceKind::ElementName: {
            std::shared_ptr<Source> source = m_resolvedSource.lock();
            return CurrentSource { source.get(), source };
        }
        case BindingSourceKind::TemplatedParent:
            return CurrentSource { dynamic_cast<Source*>(Internal::FrameworkExpressionServices::GetTemplatedParent(m_context)), nullptr };
        case BindingSourceKind::Ancestor:
            return CurrentSource { FindAncestorSource(), nullptr };
        case BindingSourceKind::DataContext:
        case BindingSourceKind::Self:
            return CurrentSource { m_sourceObject, nullptr };
        }
        return {};
    }

    // Target from source

    void Refresh()
    {
        if (m_detached)
            return;
        // The setter may raise the source's change notification while the write is running. The
        // request is only noted here, and RefreshAfterWrite acts on it once the value is in place.
        if (m_writingSource) {
            m_refreshRequested = true;
            return;
        }
        CurrentSource source = TakeCurrentSource();
        if (source.object == nullptr) {
            Fail(Detail::BindingSourceGoneReason);
            return;
        }
        try {
            TargetValue result = ReadTargetValue(*source.object);
            // An error answer still lets the value through, but a validator that throws skips the
            // publish and ends in the fallback. If the property then rejects the value, Fail
            // replaces the result shown here.
            ValidateTargetValue(result);
            PublishChecked(std::move(result));
        } catch (const std::exception& error) {
            // A rejected value (Detail::BindingValidationError) fails the same way.
            Fail(error.what());
        } catch (...) {
            Fail(Detail::BindingGetterUnknownErrorReason);
        }
    }

    TargetValue ReadTargetValue(Source& source) const
    {
        PathValue value = m_binding.path.getter(source);
        // The null replacement is already a target value, so it bypasses the converter; without
        // one the converter receives the null itself.
        if (IsNull(value) && m_binding.targetNullValue)
            return *m_binding.targetNullValue;
        return m_binding.converter(value);
    }

    static bool IsNull(const PathValue& value)
    {
        // Decided per type at compile time: a shared_ptr can be compared with nullptr, an int
        // cannot and so never counts as null.
        if constexpr (requires { value == nullptr; })
            return value == nullptr;
        else
            return false;
    }

    // The validator's answer is shown, but the value is published regardless.
    void ValidateTargetValue(const TargetValue& value)
    {
        if (!m_binding.coldOptions || !m_binding.coldOptions->validator)
            return;
        SetValidationResult(m_binding.coldOptions->validator(value));
    }

    void PublishChecked(TargetValue value)
    {
        ValueBox box = ValueBox::Box(std::move(value));
        // Checked before publishing, so a value the property rejects never reaches the target.
        // Refresh and PublishFallback each catch the throw.
        if (!m_context.GetProperty().IsValidValueFor(m_context.GetTarget(), box))
            Detail::ThrowBindingTargetValueRejected();
        m_context.PublishValue(std::move(box));
    }

    // Source from target

    void WriteSource(const ValueBox& value, bool forced)
    {
        if (!ShouldWriteSource(forced))
            return;
        const TargetValue* targetValue = value.template TryUnbox<TargetValue>();
        if (targetValue == nullptr) {
            Report(Detail::BindingTargetTypeMismatchReason);
            return;
        }
        // Runs before the source is taken, so a refused value leaves the source untouched.
        if (!PassesSourceValidation(*targetValue))
            return;
        CurrentSource source = TakeCurrentSource();
        if (source.object == nullptr) {
            Report(Detail::BindingSourceGoneReason);
            return;
        }
        try {
            PathValue written = WriteConvertedValue(*source.object, *targetValue);
            RefreshAfterWrite(*source.object, written);
        } catch (const std::exception& error) {
            // WriteConvertedValue clears the flag only on its normal way out. Without this, a
            // throwing converter or setter would leave m_writingSource set and block every later
            // refresh and write.
            EndWrite();
            Report(error.what());
        } catch (...) {
            EndWrite();
            Report(Detail::BindingSetterUnknownErrorReason);
        }
    }

    bool ShouldWriteSource(bool forced) const
    {
        // Ignoring target changes during a write breaks the loop in which a write changes the
        // source, the source the target, and the target starts another write.
        if (m_detached || m_writingSource || !IsSourceWritingMode(m_mode))
            return false;
        return forced || m_binding.updateSourceTrigger != UpdateSourceTrigger::Explicit;
    }

    // An error answer (or a throwing validator) stops the write.
    bool PassesSourceValidation(const TargetValue& value)
    {
        if (!m_binding.coldOptions || !m_binding.coldOptions->validator)
            return true;
        ValidationResult result;
        try {
            result = m_binding.coldOptions->validator(value);
        } catch (const std::exception& failure) {
            Report(failure.what());
            return false;
        } catch (...) {
            Report(Detail::BindingValidatorUnknownErrorReason);
            return false;
        }
        // Read before the result is moved away. A valid result is passed on as well, which clears
        // an error shown earlier.
        const bool isValid = result.IsValid();
        SetValidationResult(std::move(result));
        return isValid;
    }

    PathValue WriteConvertedValue(Source& source, const TargetValue& value)
    {
        // Set before the conversion, so the guard covers the back converter as well as the setter.
        m_writingSource = true;
        PathValue written = m_binding.backConverter(value);
        if (!m_binding.path.setter)
            Detail::ThrowBindingPathReadOnly();
        m_binding.path.setter(source, written);
        // Must be cleared before RefreshAfterWrite, whose Refresh would otherwise only note
        // another request and return.
        m_writingSource = false;
        return written;
    }

    // A refresh asked for while writing runs now; else a source that adjusted
    // the written value is read back.
    void RefreshAfterWrite(Source& source, const PathValue& written)
    {
        // Taken and cleared in every mode, so a request from this write cannot leak into the next
        // one.
        const bool refreshRequested = std::exchange(m_refreshRequested, false);
        if (m_mode != BindingMode::TwoWay)
            return;
        // If 120 is written to a source that limits it to 100, the getter returns 100, the two
        // differ, and Refresh brings the target to the source's value. A getter that throws here
        // is caught in WriteSource.
        if (refreshRequested || !Detail::ValueBoxEquals(m_binding.path.getter(source), written))
            Refresh();
    }

    void EndWrite() noexcept
    {
        m_writingSource = false;
        m_refreshRequested = false;
    }

    // Failing and reporting

    void Fail(const std::string& reason)
    {
        // The fallback replaces the target's value, so a failed read does not leave an outdated
        // one showing.
        PublishFallback();
        Report(reason);
    }

    void PublishFallback()
    {
        if (!m_binding.fallbackValue) {
            m_context.PublishUnset();
            return;
        }
        // The fallback passes the same property check as a normal value; a rejected one becomes
        // unset, while other exceptions go on to the caller.
        try {
            PublishChecked(*m_binding.fallbackValue);
        } catch (const Detail::BindingValidationError&) {
            m_context.PublishUnset();
        }
    }

    // Shows the configured error message, or clears the error when none is configured.
    void Report(const std::string& reason)
    {
        // The internal reason is stored whether or not a message is configured; the target only
        // ever shows the configured one.
        m_lastFailureReason = reason;
        ValidationResult result;
        if (m_binding.coldOptions && !m_binding.coldOptions->errorMessage.empty())
            result = ValidationResult::Error(m_binding.coldOptions->errorMessage);
        SetValidationResult(std::move(result));
    }

    void SetValidationResult(ValidationResult result)
    {
        Detail::SetBindingValidationResult(m_context, m_validationSubscription, std::move(result));
    }

    Descriptor m_binding;
    BindingMode m_mode;
    ExpressionContext m_context;
    // Weak, so that being bound to an element or a weakly given source does not keep it alive.
    std::weak_ptr<Source> m_resolvedSource;
    DataContextValue m_dataContext;
    // Not owning. After the resolve it is used only for the DataContext and Self kinds.
    Source* m_sourceObject = nullptr;
    Subscription m_scopeSubscription;
    Subscription m_sourceSubscription;
    Subscription m_targetSubscription;
    Subscription m_lostFocusSubscription;
    ValidationSubscription m_validationSubscription;
    bool m_attached = false;
    // Neither this flag nor m_attached is ever set back, so an expression serves a single
    // attachment.
    bool m_detached = false;
    bool m_writingSource = false;
    bool m_refreshRequested = false;
    std::string m_lastFailureReason;
};

} // namespace Tovalin
