#pragma once

#include <mutex>

// The one process-wide lock of the model: every step of a pre-order or vector
// iterator holds it from start to end. Nothing else in the model locks.
std::mutex& ModelLock();
