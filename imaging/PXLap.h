#pragma once

// A stopwatch for where a piece of work spends its time: from its making
// to its end it adds the milliseconds passed (steady clock) to *slot, or
// does nothing without a slot, so timed code costs no clock reads unless
// someone asks.

#include <chrono>

class PXLap
{
public:
    explicit PXLap(double* slot) : m_slot(slot)
    {
        if (m_slot)
            m_start = std::chrono::steady_clock::now();
    }
    ~PXLap()
    {
        if (m_slot)
            *m_slot += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    }
    PXLap(const PXLap&) = delete;
    PXLap& operator=(const PXLap&) = delete;

private:
    double* m_slot;
    std::chrono::steady_clock::time_point m_start;
};
