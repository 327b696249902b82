#pragma once

namespace Tovalin {

// Base of data objects that content and data contexts hold by shared pointer.
// Polymorphic so that template resolution can see the object's dynamic type.
class ObservableObject {
public:
    virtual ~ObservableObject() = default;
};

} // namespace Tovalin
