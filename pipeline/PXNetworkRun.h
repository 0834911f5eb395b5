#pragma once

#include <exception>

#include <QDebug>

#include "imaging/PXErrors.h"

// What the network controllers share around a run: their row buffers, the
// checks and copies on them, and the guard that turns any exception of a
// network runtime into a code.
namespace PXNetworkRun {

struct Rows
{
    unsigned char* data;
    int width;
    int height;
    int stride;
};

// 0, or the code for a missing buffer or destination of another size.
int checkRows(const Rows& source, const Rows& destination);
// The source's pixels into the destination, row by row.
void copyRows(const Rows& source, const Rows& destination);

// Runs `body` (which returns a code); an exception becomes
// PX_ERR_NETWORK_FAILED with a warning naming `tool`, and the destination
// then holds a copy of the source rather than a half-written result.
template <class Body>
int guarded(const char* tool, const Rows& source, const Rows& destination, Body body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        qWarning().noquote() << tool << ": the network failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << tool << ": the network failed";
    }
    copyRows(source, destination);
    return PX_ERR_NETWORK_FAILED;
}

} // namespace PXNetworkRun
