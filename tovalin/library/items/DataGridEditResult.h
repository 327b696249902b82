#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {

// What an asynchronous commit of a cell reports when it finishes.
struct DataGridEditOutcome {
    bool Committed = false;
    // For a refused value, the text to show; may be empty.
    std::string Message;
};

// The handle of a cell commit that completes later. The column supplies both
// functions; Attach arranges for the callback to run once with the outcome,
// possibly at once, from inside the call.
class DataGridPendingEdit {
public:
    using CompletionCallback = std::function<void(DataGridEditOutcome)>;

    std::function<void(CompletionCallback)> Attach;
    std::function<void()> CancelHandler;

    void OnCompleted(CompletionCallback callback);
    // Asks the column to stop the commit; its outcome is no longer wanted.
    void Cancel();
};

enum class DataGridEditResultKind : std::int32_t {
    Committed = 0,
    Rejected = 1,
    Pending = 2,
};

// A column's answer to a commit request.
struct DataGridEditResult {
    DataGridEditResultKind Kind = DataGridEditResultKind::Committed;
    std::string Message;
    std::shared_ptr<DataGridPendingEdit> PendingEdit;

    DataGridEditResult() = default;
    DataGridEditResult(DataGridEditResultKind kind, std::string message, std::shared_ptr<DataGridPendingEdit> pendingEdit)
        : Kind(kind)
        , Message(std::move(message))
        , PendingEdit(std::move(pendingEdit))
    {
    }

    bool IsRejected() const noexcept { return Kind == DataGridEditResultKind::Rejected; }
    bool IsPending() const noexcept { return Kind == DataGridEditResultKind::Pending; }
    const std::shared_ptr<DataGridPendingEdit>& GetPendingEdit() const noexcept { return PendingEdit; }
};

} // namespace Tovalin
