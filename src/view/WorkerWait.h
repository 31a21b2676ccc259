#pragma once

#include <functional>
#include <memory>

class QProgressDialog;

// After this long a wait for a worker shows its dialog.
constexpr int kWorkerDialogDelayMs = 333;

// What a wait shows once it has taken long.
struct CWorkerDialog {
    // Makes the dialog, not yet shown; called at most once. Its canceled
    // signal ends the wait at once, so the work must then end soon.
    std::function<std::unique_ptr<QProgressDialog>()> make;
    // Runs every few milliseconds while the dialog shows (may be empty).
    std::function<void(QProgressDialog&)> update;
    // The ordinary cursor over the dialog, for one with a button to point at;
    // otherwise the caller's cursor stays.
    bool bArrowCursor = false;
};

// Runs work on a worker thread and returns once it has ended. Meanwhile the
// windows stay painted but take nothing from the user: clicks and keys wait,
// no window closes and nothing is dropped on them, so that nothing the work
// reads changes under it. When the work takes longer than kWorkerDialogDelayMs
// the dialog shows (application-modal) until the work ends or it is cancelled.
// work must not throw.
void RunOnWorker(const std::function<void()>& work, const CWorkerDialog& dialog);
