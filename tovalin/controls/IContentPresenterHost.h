#pragma once

#include <memory>

namespace Tovalin {

class ContentPresenter;

// A templated parent to which a content presenter of its template offers itself.
class IContentPresenterHost {
public:
    virtual ~IContentPresenterHost() = default;

    // Answers whether the host took the presenter as its own.
    virtual bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) = 0;
};

} // namespace Tovalin
