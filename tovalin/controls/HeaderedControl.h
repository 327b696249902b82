#pragma once

#include "tovalin/controls/HeaderedControlSupport.h"
#include "tovalin/controls/IHeadered.h"

#include <memory>
#include <string_view>

namespace Tovalin {

class ContentPresenter;
class PropertyBase;

// The header a control adds to its base: the shared "Header" and
// "HeaderTemplate", the header element kept as a logical child, and the
// template's "PART_HeaderPresenter". A header element that belongs to another
// parent is refused before it is stored, whichever path writes it. On a
// content control, an element that is both header and content stays a
// logical child while it is either. The derived class decides which
// presenters it registers and when it forgets the header presenter.
template <class TBase>
class HeaderedControl : public TBase, public IHeadered {
public:
    ~HeaderedControl() override;

    static const StyledProperty<ContentValue>& HeaderProperty() { return HeaderedControlSupport::HeaderProperty(); }
    static const StyledProperty<DataTemplateRef>& HeaderTemplateProperty()
    {
        return HeaderedControlSupport::HeaderTemplateProperty();
    }
    static const TemplatePartKey& HeaderPresenterPartKey() { return HeaderedControlSupport::HeaderPresenterPartKey(); }

    // IHeadered
    void SetHeader(ContentValue&& value) override;
    ContentValue GetHeader() const override;
    void ClearHeader() override;
    void SetHeaderTemplate(DataTemplateRef&& value) override;
    DataTemplateRef GetHeaderTemplate() const override;
    void ClearHeaderTemplate() override;
    void RefreshHeaderPresenter() override;

    std::shared_ptr<Visual> GetHeaderElement() const;
    std::shared_ptr<ContentPresenter> GetHeaderPresenter() const { return m_headerPresenter.lock(); }

    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    // The owner name starts the refusal's message, also in derived classes.
    explicit HeaderedControl(std::string_view ownerName);

    // Keeps the presenter when it is the applied template's header presenter part.
    bool RegisterHeaderPresenter(const std::shared_ptr<ContentPresenter>& presenter);
    void ForgetHeaderPresenter() noexcept { m_headerPresenter.reset(); }

private:
    std::shared_ptr<Visual> GetContentElementIfAny() const;

    std::weak_ptr<ContentPresenter> m_headerPresenter;
    std::string_view m_ownerName;
};

} // namespace Tovalin
