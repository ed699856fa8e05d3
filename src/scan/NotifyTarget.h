#pragma once

#include <cstdint>

// Where a background job posts its notifications. The scan knows only this
// interface; the progress dialog implements it with a posted Qt event.
class CNotifyTarget {
public:
    virtual ~CNotifyTarget() = default;
    // Called on the job's thread. Must queue the notification and return at
    // once: the owner's thread may be blocked waiting for the job to end.
    virtual void PostNotify(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};
