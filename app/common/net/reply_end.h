#pragma once

#include <QCoroTask>

class QNetworkReply;

namespace tovrin {

/// @brief Waits until the reply finishes or goes; true when it finished.
///
/// A network manager deletes its running replies when it goes, and Qt sends
/// no finished signal then: a wait on finished alone would never end, and
/// its coroutine frame, with everything up its chain, would stay for ever.
/// False means the reply is gone and must not be touched. The waiter resumes
/// in a later turn of the event loop, or at once when the reply has already
/// finished. Use on the reply's thread.
[[nodiscard]] QCoro::Task<bool> finishedOrGone(QNetworkReply *reply);

} // namespace tovrin
