#pragma once

#include <QString>
#include <functional>

class Dialogs;
class Progress;
class QWidget;

// Runs a long store operation (reading a large file, an import) on a worker
// thread, so that the windows keep painting and answering. When the work has
// not ended after a moment, a modal window shows its progress with a
// "キャンセル" button (also Esc and the close box); cancelling asks the work
// to stop through its Progress, and the window stays until it has. What the
// work throws is carried back to the window's thread: a store error that
// says it was cancelled ends quietly, any other reaches the exception box as
// guarded() shows it.
//
// The work must not touch any window; it gets its own Progress, which is
// thread-safe.
namespace LongTask {

enum class Outcome {
  Done,       // the work ended normally
  Cancelled,  // the user stopped it (the work threw StoreCause::Cancelled)
  Failed,     // it threw; the exception box has said why
};

// `text` says what is being done ("読み込んでいます..."). Returns when the
// work has ended.
Outcome run(Dialogs& dialogs, QWidget* parent, const QString& text,
            const std::function<void(Progress&)>& work);

}  // namespace LongTask
