#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IHeadered.h"
#include "tovalin/runtime/StringInterner.h"

#include <memory>

namespace Tovalin {

// A content control with a header: a second content value with its own
// template, shown by the template's "PART_HeaderPresenter". A header element
// is adopted as a logical child; one that belongs to another parent is
// refused before it is stored, whichever path writes it.
class HeaderedContentControl : public ContentControl, public IHeadered {
public:
    HeaderedContentControl();
    ~HeaderedContentControl() override;

    static const StyledProperty<ContentValue>& HeaderProperty();
    static const StyledProperty<DataTemplateRef>& HeaderTemplateProperty();
    static const TemplatePartKey& HeaderPresenterPartKey();
    static StringInternerId HeaderPresenterPartName();

    // IHeadered
    void SetHeader(ContentValue&& value) override;
    ContentValue GetHeader() const override;
    void ClearHeader() override;
    void SetHeaderTemplate(DataTemplateRef&& value) override;
    DataTemplateRef GetHeaderTemplate() const override;
    void ClearHeaderTemplate() override;
    void RefreshHeaderPresenter() override;

    // IContentPresenterHost: the content presenter part, else the header presenter part.
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;

    std::shared_ptr<Visual> GetHeaderElement() const;
    std::shared_ptr<ContentPresenter> GetHeaderPresenter() const;

    bool RequiresPreparedChange(const PropertyBase& property) const override;
    void ValidatePropertyChange(const PropertyChangedEventArgs& args) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    std::weak_ptr<ContentPresenter> m_headerPresenter;
};

} // namespace Tovalin
