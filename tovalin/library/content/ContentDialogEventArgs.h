#pragma once

#include "tovalin/library/content/ContentDialogResult.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Carried by the three button-click events; a set Cancel stops the press
// before the command runs and the dialog closes.
class ContentDialogButtonClickEventArgs : public RoutedEventArgs {
public:
    bool Cancel = false;
};

// Carried by "ContentDialog.Closing"; a set Cancel keeps the dialog open.
class ContentDialogClosingEventArgs : public RoutedEventArgs {
public:
    explicit ContentDialogClosingEventArgs(ContentDialogResult result) noexcept : Result(result) {}

    ContentDialogResult Result;
    bool Cancel = false;
};

// Carried by "ContentDialog.Closed": the result the showing ended with.
class ContentDialogClosedEventArgs : public RoutedEventArgs {
public:
    explicit ContentDialogClosedEventArgs(ContentDialogResult result) noexcept : Result(result) {}

    ContentDialogResult Result;
};

} // namespace Tovalin
