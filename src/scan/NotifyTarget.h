#pragma once

#include <chrono>

// Where a background job tells its owner how it goes. The scan knows only
// this interface; the progress dialog implements it with queued calls to
// itself (QMetaObject::invokeMethod), so its handlers run on the
// user-interface thread. Both are called on the job's thread and must queue
// and return at once: the owner's thread may be blocked waiting for the job.
class CNotifyTarget {
public:
    virtual ~CNotifyTarget() = default;
    // The job's figures moved on; the receiver reads them through the job's
    // getters when it handles this, after AcknowledgeProgress. Until then no
    // other progress notification comes, so at most one waits.
    virtual void NotifyProgress() = 0;
    // The job has ended (or could not start). Never dropped.
    virtual void NotifyFinished() = 0;
    // The least time between two progress notifications: a receiver that
    // shows them wants no more than it can draw. 0: every one not dropped
    // for waiting.
    virtual std::chrono::milliseconds ProgressInterval() const { return {}; }
};
