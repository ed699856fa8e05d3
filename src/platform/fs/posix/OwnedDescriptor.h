/*
 * Keeps a file descriptor with one object at a time: a move hands the number on and leaves -1
 * behind, so the object that gave it up has nothing left to close.
 */
#pragma once

#include <unistd.h>
#include <utility>

// One open descriptor, closed when the object goes.
class COwnedDescriptor {
public:
    COwnedDescriptor() = default;
    explicit COwnedDescriptor(int descriptor) : m_nDescriptor(descriptor < 0 ? -1 : descriptor) {}
    COwnedDescriptor(COwnedDescriptor&& other) noexcept
        : m_nDescriptor(std::exchange(other.m_nDescriptor, -1)) {}
    COwnedDescriptor& operator=(COwnedDescriptor&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.m_nDescriptor, -1));
        return *this;
    }
    COwnedDescriptor(const COwnedDescriptor&) = delete;
    COwnedDescriptor& operator=(const COwnedDescriptor&) = delete;
    ~COwnedDescriptor() { Reset(); }

    explicit operator bool() const { return m_nDescriptor >= 0; }
    int Get() const { return m_nDescriptor; }
    // Hands the descriptor to the caller, who closes it from then on.
    int Release() { return std::exchange(m_nDescriptor, -1); }
    // The old descriptor is closed before the new number is stored, so the argument must not be
    // the descriptor this object already holds.
    void Reset(int descriptor = -1) {
        if (m_nDescriptor >= 0)
            close(m_nDescriptor);
        m_nDescriptor = descriptor < 0 ? -1 : descriptor;
    }

private:
    int m_nDescriptor = -1;
};
