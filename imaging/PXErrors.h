#pragma once

// Error codes shared by the pipeline; engines keep their own ranges.
enum PXErrorCode : int {
    PX_OK = 0,
    PX_ERR_FAILED = -1,          // an engine threw or failed without a code of its own
    PX_ERR_INVALID_ARGUMENT = -2,
    PX_ERR_FORMAT = -101,
    PX_ERR_SIZE = -102,
    PX_ERR_NO_MEMORY = -201,
    PX_ERR_NO_IMAGE = -301,      // a run was asked of a document or controller without an image
    PX_ERR_UNAVAILABLE = -401,   // a part the run needs is not in this build or not installed
    PX_ERR_MODEL_MISSING = -501, // a network's model could not be read (not installed, unreadable)
    PX_ERR_MODEL_INVALID = -502, // the network runtime refused the model's bytes
    PX_ERR_NETWORK_FAILED = -503, // the network failed on the image (or refused its model while running)
};
